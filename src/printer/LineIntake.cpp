/*
 * Interprets the printer's data stream byte by byte into the encoded line in HeliosLine, keeping
 * the modes in the shared status word. PutByte routes each byte: bar-code bytes expand into dot
 * columns, an ESC hands later bytes to Escape until Execute acts on the command letter, and a
 * carriage return goes to EndLine. Each byte charges RoomLeft in pixels, 14 per character or 28 in
 * double width and 2 per dot column. A finished line goes to the seam's PrintLine, then ResetLine
 * starts the next one.
 */
#include "printer/LineIntake.h"

#include <string>

#include "printer/HeliosWindowSeam.h"

namespace hpil {

namespace {

using namespace linecode;

// The largest count a skip-characters code carries, 0xB7 minus 0xA0.
constexpr std::int32_t MaxSkipCharacters = 23;
// Dot columns on a full line: FullRoom's 336 pixels at 2 pixels per column.
constexpr std::int32_t LineColumns = 168;

// Parameter text ('+' signs and digits) as a decimal number with an optional
// leading '+'; 0 when it is not one. Large values saturate (no rule takes them).
std::int32_t ParameterValue(const std::string& text) {
  // "+12" gives 12; "", "+" and "1+2" give 0, since only the first character may be '+'.
  std::size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  if (i == text.size()) return 0;
  std::int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Once the value passes 100000000 it stays at 1000000000 for every further digit.
    value = value > 100000000 ? 1000000000 : value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsEscapeLetter(std::uint8_t b) {
  return b == 'a' || b == 'b' || b == 'k' || b == 'l' || b == 'z';
}

}  // namespace

LineIntake::LineIntake(HeliosState& state, HeliosWindowSeam* window)
    : State_(state), Window_(window) {}

void LineIntake::Append(std::initializer_list<std::uint8_t> bytes) {
  State_.Line.LineBuffer.insert(State_.Line.LineBuffer.end(), bytes);
}

std::int32_t LineIntake::CharacterWidth() const {
  return State_.Status.Has(helios::DoubleWide) ? 28 : 14;
}

void LineIntake::NoteData(std::int32_t p) {
  HeliosLine& line = State_.Line;
  // Both are 1-based buffer positions, of the first and the latest data byte on the line.
  if (line.FirstDataPosition == -1) line.FirstDataPosition = p;
  line.LastDataPosition = p;
}

void LineIntake::ResetLine() {
  HeliosLine& line = State_.Line;
  line.BarCodeMode = false;
  line.BarCodeCount = 0;
  line.EscapeActive = false;
  line.EscapeState = EscapeStep::Start;
  line.SplitPosition = -1;
  line.FirstDataPosition = -1;
  line.LastDataPosition = -1;
  line.RoomLeft = HeliosLine::FullRoom;
  // DoubleWide and LowerCase are kept, so they carry into the next line.
  State_.Status.Clear(helios::EndOfLine | helios::RightJustify | helios::ColumnMode);
  line.LineBuffer.clear();
  // Double width carried over from the line before is drawn as it is charged.
  line.LeadLength = 0;
  if (State_.Status.Has(helios::DoubleWide)) {
    Append(ChargedModeCode());
    line.LeadLength = 1;
  }
}

std::uint8_t LineIntake::ChargedModeCode() const {
  const std::uint16_t modes = helios::LowerCase | helios::ColumnMode | helios::DoubleWide;
  // With LowerCase and DoubleWide set the code is 0xD0 | 0x05 = 0xD5; all other status bits are
  // masked off.
  return static_cast<std::uint8_t>(linecode::ModesFirst | (State_.Status.Load() & modes));
}

void LineIntake::DoubleWidthChanged() {
  HeliosLine& line = State_.Line;
  // Only the lead code, if any, is in the buffer, so it is replaced rather than followed by a
  // second mode code.
  if (line.LineBuffer.size() == static_cast<std::size_t>(line.LeadLength)) {
    // Nothing taken yet: the line starts in the new width, and stays empty.
    line.LineBuffer.clear();
    line.LeadLength = 0;
    if (State_.Status.Has(helios::DoubleWide)) {
      Append(ChargedModeCode());
      line.LeadLength = 1;
    }
  } else {
    // Mid-line the new code goes where the width changes.
    Append(ChargedModeCode());
  }
}

void LineIntake::ResetPrinterLine() {
  // Cleared first, so a reset flagged from the window thread is not applied a second time later.
  State_.LineResetPending = false;
  State_.Line.EscapeActive = false;
  State_.Line.EscapeState = EscapeStep::Start;
  ResetLine();
}

void LineIntake::TakePendingReset() {
  // The exchange takes and clears the flag in one step, so each flagged reset is applied once.
  if (State_.LineResetPending.exchange(false)) ResetPrinterLine();
}

void LineIntake::SetModeFromParameter(std::uint16_t bit) {
  const std::string& parameter = State_.Line.EscapeParameter;
  if (parameter == "0") State_.Status.Clear(bit);
  if (parameter == "1") State_.Status.Set(bit);
}

void LineIntake::PrintAndReset() {
  // Without a window the line is dropped; EndOfLine is still set while PrintLine runs and
  // ResetLine clears it after.
  if (Window_ != nullptr) Window_->PrintLine(State_.Line, State_.Status);
  ResetLine();
}

void LineIntake::EndEscape() {
  State_.Line.EscapeActive = false;
  State_.Line.EscapeState = EscapeStep::Start;
}

void LineIntake::EndLine(std::int32_t p) {
  State_.Status.Set(helios::EndOfLine);
  // Taken in one step: an Adv press while the line prints counts for the next one.
  const bool advance = State_.AdvancePending.exchange(false);
  // p equals 1 + LeadLength when nothing followed the lead: after double width carried over, a CR
  // on an empty line has p = 2 and only resets, unless Adv was pressed.
  if (p != 1 + State_.Line.LeadLength || advance) {
    PrintAndReset();
  } else {
    ResetLine();
  }
}

void LineIntake::PutByte(std::uint8_t b) {
  using namespace helios;
  // A reset flagged on the window thread is applied before this byte is interpreted.
  TakePendingReset();
  HeliosStatusWord& status = State_.Status;
  HeliosLine& line = State_.Line;
  status.Clear(EndOfLine);

  if (line.BarCodeMode) {
    // Bits go from the top: a 1 is a wide bar (two Bar columns and a Space), a 0 a narrow one, so
    // 0xA0 gives wide, narrow, wide, then five narrow.
    for (int bit = 7; bit >= 0; --bit) {
      if ((b >> bit) & 1) {
        Append({Bar, Bar, Space});
      } else {
        Append({Bar, Space});
      }
    }
    if (--line.BarCodeCount <= 0) {
      line.BarCodeMode = false;
      Append({Bar, Bar, Space, Bar});
    }
    return;
  }

  // A line without end is printed in pieces rather than held without limit;
  // never inside a bar code or an escape sequence, which are bounded.
  if (line.LineBuffer.size() >= MaxLineBytes && !line.EscapeActive) PrintAndReset();

  // The 1-based position this byte would take in the buffer.
  const std::int32_t p = static_cast<std::int32_t>(line.LineBuffer.size()) + 1;
  if (line.EscapeActive) {
    Escape(b, p);
    return;
  }

  // In column mode each byte up to 0x7F is one dot column, charged 2 pixels.
  if (b <= 0x7F && status.Has(ColumnMode)) {
    line.RoomLeft -= 2;
    NoteData(p);
    Append(b);
  } else if (b == 0x1B && !status.Has(RawCharSet)) {
    line.EscapeActive = true;
    line.EscapeState = EscapeStep::Start;
  } else if (b == 0x0A) {
    // ignored
  } else if (b == 0x0D) {
    EndLine(p);
  } else if (b <= 0x7F) {
    NoteData(p);
    // Lower-case mode maps only 'A' to 'Z', by adding 0x20.
    if (status.Has(LowerCase) && b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 0x20);
    line.RoomLeft -= CharacterWidth();
    Append(b);
  } else if (b <= BarCodeLast) {
    line.BarCodeMode = true;
    // 0x83 starts a code of 4 bytes; the start pattern follows the count byte.
    line.BarCodeCount = b - BarCodeFirst + 1;
    Append(b);
    Append({Bar, Space, Bar, Space});
  } else if (b <= 0x9F) {
    // ignored
  } else if (b <= SkipCharactersLast) {
    status.Clear(ColumnMode);
    // A skip code ends column mode; 0xA3 charges 3 x 14 = 42 pixels, or 84 in double width.
    line.RoomLeft -= (b - SkipCharacters) * CharacterWidth();
    Append(b);
  } else if (b <= SkipColumnsLast) {
    status.Clear(ColumnMode);
    // 0xBA skips 2 dot columns, 4 pixels.
    line.RoomLeft -= (b - SkipColumns) * 2;
    Append(b);
  } else if (b == SplitMark) {
    line.SplitPosition = p;
    Append(b);
  } else if (b <= 0xCF) {
    // ignored
  } else if (b <= ModesLast) {
    // Bit 0 lower case, bit 1 column mode, bit 2 double width; bit 3 unused.
    const std::uint16_t modes = LowerCase | ColumnMode | DoubleWide;
    // Each of the three mode bits follows the code, so 0xD5 sets LowerCase and DoubleWide and
    // clears ColumnMode; the code itself stays in the line.
    status.Set(static_cast<std::uint16_t>(b & modes));
    status.Clear(static_cast<std::uint16_t>(~b & modes));
    Append(b);
  } else if (b == 0xE0) {
    // The justify codes change only the status bit and add nothing to the line.
    status.Clear(RightJustify);
  } else if (b == 0xE8) {
    status.Set(RightJustify);
  } else if (b == 0xFC || b == 0xFD) {
    // Ends the raw set chosen by ESC |, so ESC opens sequences again.
    status.Clear(RawCharSet);
    Append(b);
  }
  // 0xE1 to 0xE7, 0xE9 to 0xFB, 0xFE and 0xFF are ignored.
}

void LineIntake::Escape(std::uint8_t b, std::int32_t p) {
  HeliosLine& line = State_.Line;
  switch (line.EscapeState) {
    case EscapeStep::Start:
      line.GraphicsCount = 0;
      line.EscapeGroup = 0;
      line.EscapeLetter = 0;
      line.EscapeParameter.clear();
      if (b == '&' || b == '*') {
        line.EscapeGroup = static_cast<char>(b);
        line.EscapeState = EscapeStep::Group;
      } else {
        // ESC | selects the raw set; any other byte ends the sequence and is dropped.
        if (b == '|') State_.Status.Set(helios::RawCharSet);
        EndEscape();
      }
      return;
    case EscapeStep::Group:
      if (IsEscapeLetter(b)) {
        line.EscapeLetter = static_cast<char>(b);
        line.EscapeState = EscapeStep::Parameter;
      } else {
        EndEscape();
      }
      return;
    case EscapeStep::Parameter:
      // The first byte that is neither '+' nor a digit is the command letter and ends the
      // parameter.
      if (b == '+' || (b >= '0' && b <= '9')) {
        // One character past the limit marks the parameter as overlong.
        if (line.EscapeParameter.size() <= MaxParameterLength)
          line.EscapeParameter.push_back(static_cast<char>(b));
      } else {
        Execute(static_cast<char>(b));
      }
      return;
    case EscapeStep::Graphics:
      line.RoomLeft -= 2;
      NoteData(p);
      Append(b);
      // After the n-th column the line leaves column mode again.
      if (--line.GraphicsCount <= 0) {
        Append(ColumnModeOff);
        EndEscape();
      }
      return;
    default:
      EndEscape();
      return;
  }
}

void LineIntake::Execute(char letter) {
  using namespace helios;
  HeliosLine& line = State_.Line;
  const std::string& parameter = line.EscapeParameter;
  // Ended first so the graphics branch can reopen the parser; EndEscape leaves the fields read
  // below as they are.
  EndEscape();
  // An empty parameter, or one of 65 characters marked overlong, does nothing.
  if (parameter.empty() || parameter.size() > MaxParameterLength) return;
  const std::int32_t n = ParameterValue(parameter);
  const bool plus = parameter[0] == '+';
  const char group = line.EscapeGroup;
  const char sub = line.EscapeLetter;
  auto is = [&](char g, char s, char l) { return group == g && sub == s && letter == l; };

  // ESC &a+5C appends 0xA5 and charges 5 x 14 = 70 pixels.
  if (is('&', 'a', 'C') && plus && n >= 1 && n <= 23) {
    Append(static_cast<std::uint8_t>(SkipCharacters + n));
    line.RoomLeft -= n * CharacterWidth();
  } else if (is('&', 'a', 'D') && plus && n >= 1 && n <= 7) {
    Append(static_cast<std::uint8_t>(SkipColumns + n));
    line.RoomLeft -= 2 * n;
  } else if (is('&', 'a', 'D') && n >= 1 && n <= LineColumns) {
    // Move to dot column n: skip what lies between the pen and that column.
    const std::int32_t k = n + line.RoomLeft / 2 - LineColumns;
    if (k > 0) {
      line.RoomLeft -= 2 * k;
      std::int32_t characters = k / 7;
      std::int32_t columns = k % 7;
      // A skip-characters code holds at most 23; a full line of 168 columns
      // is 23 characters and 7 dot columns.
      if (characters > MaxSkipCharacters) {
        columns += (characters - MaxSkipCharacters) * 7;
        characters = MaxSkipCharacters;
      }
      if (characters > 0) Append(static_cast<std::uint8_t>(SkipCharacters + characters));
      if (columns > 0) Append(static_cast<std::uint8_t>(SkipColumns + columns));
    }
  } else if (is('&', 'k', 'S')) {
    const bool wasDouble = State_.Status.Has(DoubleWide);
    SetModeFromParameter(DoubleWide);
    // DoubleWidthChanged runs only on a real change, so "1" while already double adds no code.
    if (State_.Status.Has(DoubleWide) != wasDouble) DoubleWidthChanged();
  } else if (is('&', 'k', 'H')) {
    // accepted, no effect
  } else if (is('&', 'l', 'J') && parameter == "2") {
    // The split position is the mark's own, as for the split-mark byte.
    line.SplitPosition = static_cast<std::int32_t>(line.LineBuffer.size()) + 1;
    Append(SplitMark);
  } else if (is('&', 'l', 'J')) {
    // Any other &lJ parameter sets or clears RightJustify through "0" or "1".
    SetModeFromParameter(RightJustify);
  } else if (is('*', 'b', 'G') && n >= 1 && n <= 255) {
    line.GraphicsCount = n;
    // The parser stays active, so the next n bytes reach the Graphics step as dot columns.
    Append(ColumnModeOn);
    line.EscapeActive = true;
    line.EscapeState = EscapeStep::Graphics;
  } else if (is('*', 'z', 'B') && n >= 1 && n <= 16) {
    line.BarCodeMode = true;
    line.BarCodeCount = n;
    // n from 1 to 16 gives codes 0x80 to 0x8F, the same codes the bar-code branch of PutByte
    // takes.
    Append(static_cast<std::uint8_t>(BarCodeFirst + n - 1));
    Append({Bar, Space, Bar, Space});
  }
}

}  // namespace hpil
