// The line intake: byte sequences in, encoded line, room, data positions,
// split position and status bits out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/LineIntake.h"
#include "support/FakeHeliosWindow.h"

namespace hpil {
namespace {

using namespace helios;
using Bytes = std::vector<std::uint8_t>;
using test::FakeHeliosWindow;

// Joins by value, so a row can chain code bytes, bar patterns and text in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Text as bytes; write ESC as "\x1B" "..." so the next character is not read as hex.
Bytes T(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Repeat(std::uint8_t b, std::size_t count) { return Bytes(count, b); }

// 0xFF draws a bar and 0x00 a space. Each bar-code data bit becomes N for 0 or W for 1, most
// significant bit first, between Start and Stop.
const Bytes Start = {0xFF, 0x00, 0xFF, 0x00};  // two narrow bars
const Bytes Stop = {0xFF, 0xFF, 0x00, 0xFF};   // wide bar, space, narrow bar
const Bytes N = {0xFF, 0x00};                  // bit 0: narrow bar, space
const Bytes W = {0xFF, 0xFF, 0x00};            // bit 1: wide bar, space

struct IntakeCase {
  const char* Name;
  Bytes In;
  Bytes Buffer;
  // Starts at 336. A character charges 14, a dot column 2 and a double-width character 28; the
  // room may go below zero.
  std::int32_t Room;
  // 1-based buffer positions of the first and last data bytes, or -1 if there are none. Mode
  // codes, skip codes and bar-code bars are not data.
  std::int32_t First;
  std::int32_t Last;
  std::int32_t Split;
  std::uint16_t Modes;  // status bits beside the reset bits 0x0060
  // No row sets this, so every table row expects nothing to be printed.
  std::size_t Printed = 0;
};

// Lets gtest name each parameter by its case name instead of its bytes.
void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.Name; }

class IntakeTable : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(IntakeTable, BytesGiveTheLine) {
  const IntakeCase& c = GetParam();
  HeliosState state;
  // Status starts at the reset value, so Modes names only the bits the bytes add.
  state.Status.Store(AfterReset);
  FakeHeliosWindow window;
  LineIntake intake(state, &window);
  for (std::uint8_t b : c.In) intake.PutByte(b);

  const HeliosLine& line = state.Line;
  EXPECT_EQ(line.LineBuffer, c.Buffer);
  EXPECT_EQ(line.RoomLeft, c.Room);
  EXPECT_EQ(line.FirstDataPosition, c.First);
  EXPECT_EQ(line.LastDataPosition, c.Last);
  EXPECT_EQ(line.SplitPosition, c.Split);
  EXPECT_EQ(state.Status.Load(), AfterReset | c.Modes);
  EXPECT_EQ(window.LineCount(), c.Printed);
}

// A std::string, so joining it to the following text cannot extend a hex escape.
const std::string Esc = "\x1B";

// Worked numbers: 0xA5 skips 5 characters, 336 - 70 = 266; 0xBB skips 3 dot columns, 336 - 6 =
// 330. Rule 3 at 50D from the line start gives 0xA7 0xB9, 7 × 7 + 1 = 50 columns, room 236. In the
// start-code row, 0x81, 4 start bytes, two 0x0D of 19 bytes each and 4 stop bytes put A at
// position 48.
INSTANTIATE_TEST_SUITE_P(
    Codes, IntakeTable,
    ::testing::Values(
        IntakeCase{"characters", T("AB"), T("AB"), 308, 1, 2, -1, 0},
        IntakeCase{"lower case mode folds capitals only", Bytes{0xD1} + T("Ab1"),
                   Bytes{0xD1} + T("ab1"), 294, 2, 4, -1, LowerCase},
        IntakeCase{"mode code 0xD0 ends lower case, column mode and double width",
                   Bytes{0xD7, 0xD0} + T("A"), Bytes{0xD7, 0xD0, 'A'}, 322, 3, 3, -1, 0},
        IntakeCase{"double width charges 28", Bytes{0xD4} + T("AB"), Bytes{0xD4} + T("AB"), 280,
                   2, 3, -1, DoubleWide},
        IntakeCase{"bit 3 of a mode code has no effect", Bytes{0xD8}, Bytes{0xD8}, 336, -1, -1,
                   -1, 0},
        IntakeCase{"column graphics", Bytes{0xD2, 0x7F, 0x41, 0xD0}, Bytes{0xD2, 0x7F, 0x41, 0xD0},
                   332, 2, 3, -1, 0},
        IntakeCase{"column mode takes CR, LF and ESC as dot columns",
                   Bytes{0xD2, 0x0D, 0x0A, 0x1B}, Bytes{0xD2, 0x0D, 0x0A, 0x1B}, 330, 2, 4, -1,
                   ColumnMode},
        IntakeCase{"LF is ignored", T("A\nB"), T("AB"), 308, 1, 2, -1, 0},
        IntakeCase{"codes without meaning are dropped",
                   Bytes{0x90, 0x9F, 0xC1, 0xCF, 0xE1, 0xE7, 0xE9, 0xFB, 0xFE, 0xFF}, Bytes{}, 336,
                   -1, -1, -1, 0},
        IntakeCase{"skip characters", Bytes{0xA5}, Bytes{0xA5}, 266, -1, -1, -1, 0},
        IntakeCase{"skip characters at double width", Bytes{0xD4, 0xB7}, Bytes{0xD4, 0xB7},
                   336 - 23 * 28, -1, -1, -1, DoubleWide},
        IntakeCase{"skip dot columns", Bytes{0xBF}, Bytes{0xBF}, 322, -1, -1, -1, 0},
        IntakeCase{"a skip ends column mode", Bytes{0xD2, 0xA1, 'A'}, Bytes{0xD2, 0xA1, 'A'}, 308,
                   3, 3, -1, 0},
        IntakeCase{"split mark", Bytes{'A', 0xC0, 'B'}, Bytes{'A', 0xC0, 'B'}, 308, 1, 3, 2, 0},
        IntakeCase{"right justify on", Bytes{0xE8, 'A'}, T("A"), 322, 1, 1, -1, RightJustify},
        IntakeCase{"right justify off", Bytes{0xE8, 0xE0}, Bytes{}, 336, -1, -1, -1, 0},
        IntakeCase{"ESC | switches to the raw set: ESC is a character",
                   T(Esc + "|" + Esc + "A"), Bytes{0x1B, 'A'}, 308, 1, 2, -1, RawCharSet},
        IntakeCase{"0xFC ends the raw set and escapes work again",
                   T(Esc + "|" + Esc) + Bytes{0xFC} + T(Esc + "X"), Bytes{0x1B, 0xFC}, 322, 1, 1,
                   -1, 0},
        IntakeCase{"0xFD ends the raw set too", T(Esc + "|") + Bytes{0xFD}, Bytes{0xFD}, 336, -1,
                   -1, -1, 0},
        IntakeCase{"bar code start code: CR is bar-code data",
                   Bytes{0x81, 0x0D, 0x0D, 'A'},
                   Bytes{0x81} + Start + N + N + N + N + W + W + N + W + N + N + N + N + W + W +
                       N + W + Stop + T("A"),
                   322, 48, 48, -1, 0},

        IntakeCase{"ESC X: the escape ends, X dropped", T(Esc + "XA"), T("A"), 322, 1, 1, -1,
                   0},
        IntakeCase{"ESC & q: q ends the escape and is dropped", T(Esc + "&qA"), T("A"), 322, 1,
                   1, -1, 0},
        IntakeCase{"unfinished escape swallows the letter that ends it", T(Esc + "&a12AB"),
                   T("B"), 322, 1, 1, -1, 0},
        IntakeCase{"unfinished escape swallows a carriage return", T(Esc + "&a12\rB"), T("B"),
                   322, 1, 1, -1, 0},
        IntakeCase{"empty parameter does nothing", T(Esc + "&aCA"), T("A"), 322, 1, 1, -1, 0},
        IntakeCase{"a lone + counts as 0", T(Esc + "&a+D"), Bytes{}, 336, -1, -1, -1, 0},
        IntakeCase{"+ inside digits is not a number", T(Esc + "&a1+2D"), Bytes{}, 336, -1, -1,
                   -1, 0},
        IntakeCase{"overlong parameter is swallowed and does nothing",
                   T(Esc + "&a+" + std::string(100, '1') + "CA"), T("A"), 322, 1, 1, -1, 0},

        IntakeCase{"rule 1: skip characters", T(Esc + "&a+5C"), Bytes{0xA5}, 266, -1, -1, -1,
                   0},
        IntakeCase{"rule 1 at double width", Bytes{0xD4} + T(Esc + "&a+5C"), Bytes{0xD4, 0xA5},
                   196, -1, -1, -1, DoubleWide},
        IntakeCase{"rule 1 needs the + sign", T(Esc + "&a5C"), Bytes{}, 336, -1, -1, -1, 0},
        IntakeCase{"rule 1 takes 1 to 23 only", T(Esc + "&a+24C" + Esc + "&a+0C"), Bytes{}, 336,
                   -1, -1, -1, 0},
        IntakeCase{"rule 2: skip dot columns", T(Esc + "&a+3D"), Bytes{0xBB}, 330, -1, -1, -1, 0},
        IntakeCase{"rule 2 out of range falls to rule 3", T(Esc + "&a+9D"), Bytes{0xA1, 0xBA},
                   318, -1, -1, -1, 0},
        IntakeCase{"rule 3 at the start of a line", T(Esc + "&a50D"), Bytes{0xA7, 0xB9}, 236, -1,
                   -1, -1, 0},
        IntakeCase{"rule 3 after text counts from the pen", T("AB" + Esc + "&a50D"),
                   T("AB") + Bytes{0xA5, 0xB9}, 236, 1, 2, -1, 0},
        IntakeCase{"rule 3 whole characters only", T(Esc + "&a14D"), Bytes{0xA2}, 308, -1, -1, -1,
                   0},
        IntakeCase{"rule 3 dot columns only", T(Esc + "&a3D"), Bytes{0xBB}, 330, -1, -1, -1, 0},
        IntakeCase{"rule 3 to the last column fits the skip codes", T(Esc + "&a168D"),
                   Bytes{0xB7, 0xBF}, 0, -1, -1, -1, 0},
        IntakeCase{"rule 3 behind the pen does nothing", T("ABCDEFGHIJKLM" + Esc + "&a50D"),
                   T("ABCDEFGHIJKLM"), 154, 1, 13, -1, 0},
        IntakeCase{"rule 3 takes 1 to 168 only", T(Esc + "&a169D" + Esc + "&a0D"), Bytes{}, 336,
                   -1, -1, -1, 0},
        IntakeCase{"rule 4: double width on, drawn as charged", T(Esc + "&k1SA"),
                   Bytes{0xD4, 'A'}, 308, 2, 2, -1, DoubleWide},
        IntakeCase{"rule 4: double width off", Bytes{0xD4} + T(Esc + "&k0SA"),
                   Bytes{0xD4, 0xD0, 'A'}, 322, 3, 3, -1, 0},
        IntakeCase{"rule 4 within a line widens from there", T("A" + Esc + "&k1SB"),
                   Bytes{'A', 0xD4, 'B'}, 294, 1, 3, -1, DoubleWide},
        IntakeCase{"rule 4 keeps lower case in the mode code", Bytes{0xD1} + T("a" + Esc + "&k1Sb"),
                   Bytes{0xD1, 'a', 0xD5, 'b'}, 294, 2, 4, -1, LowerCase | DoubleWide},
        IntakeCase{"rule 4 on and off before any data leaves no code", T(Esc + "&k1S" + Esc + "&k0S"),
                   Bytes{}, 336, -1, -1, -1, 0},
        IntakeCase{"rule 4 takes exactly 0 or 1", T(Esc + "&k2S" + Esc + "&k01S"), Bytes{}, 336,
                   -1, -1, -1, 0},
        IntakeCase{"rule 5 does nothing", T(Esc + "&k1H"), Bytes{}, 336, -1, -1, -1, 0},
        IntakeCase{"rule 6: split mark between words", T("A" + Esc + "&l2JB"),
                   Bytes{'A', 0xC0, 'B'}, 308, 1, 3, 2, 0},
        IntakeCase{"rule 6 before any data", T(Esc + "&l2JA"), Bytes{0xC0, 'A'}, 322, 2, 2, 1,
                   0},
        IntakeCase{"rule 7: right justify", T(Esc + "&l1J"), Bytes{}, 336, -1, -1, -1,
                   RightJustify},
        IntakeCase{"rule 7: left again", T(Esc + "&l1J" + Esc + "&l0J"), Bytes{}, 336, -1, -1, -1,
                   0},
        IntakeCase{"rule 7 with another parameter does nothing", T(Esc + "&l02J"), Bytes{}, 336,
                   -1, -1, -1, 0},
        IntakeCase{"rule 8: graphics take any byte, then the escape ends",
                   T(Esc + "*b3G") + Bytes{0x0D, 0x1B, 0x41} + T("B"),
                   Bytes{0xF1, 0x0D, 0x1B, 0x41, 0xF0, 'B'}, 316, 2, 6, -1, 0},
        IntakeCase{"rule 8 of 255 bytes", T(Esc + "*b255G") + Repeat(0x7F, 255),
                   Bytes{0xF1} + Repeat(0x7F, 255) + Bytes{0xF0}, 336 - 510, 2, 256, -1, 0},
        IntakeCase{"rule 8 takes 1 to 255 only", T(Esc + "*b0G" + Esc + "*b256GA"), T("A"), 322,
                   1, 1, -1, 0},
        IntakeCase{"rule 9: bar code of two bytes, then ordinary bytes",
                   T(Esc + "*z2B") + Bytes{0x00, 0xFF} + T("A"),
                   Bytes{0x81} + Start + N + N + N + N + N + N + N + N + W + W + W + W + W + W +
                       W + W + Stop + T("A"),
                   322, 50, 50, -1, 0},
        IntakeCase{"rule 9 takes 1 to 16 only", T(Esc + "*z17BA"), T("A"), 322, 1, 1, -1, 0},
        IntakeCase{"group and letter must match a rule",
                   T(Esc + "&z2B" + Esc + "*a5C" + Esc + "&b3G" + Esc + "*k1S"), Bytes{}, 336,
                   -1, -1, -1, 0}));

// One state, a fake window and an intake tied to both, with the status at its reset value.
struct Fixture {
  HeliosState State;
  FakeHeliosWindow Window;
  LineIntake Intake{State, &Window};
  Fixture() { State.Status.Store(AfterReset); }
  void Put(const Bytes& bytes) {
    for (std::uint8_t b : bytes) Intake.PutByte(b);
  }
  void ExpectEmptyLine() const {
    const HeliosLine& line = State.Line;
    // Empty but for the mode code of a double width carried over.
    EXPECT_EQ(line.LineBuffer.size(), static_cast<std::size_t>(line.LeadLength));
    EXPECT_EQ(line.RoomLeft, 336);
    EXPECT_EQ(line.FirstDataPosition, -1);
    EXPECT_EQ(line.LastDataPosition, -1);
    EXPECT_EQ(line.SplitPosition, -1);
    EXPECT_FALSE(line.BarCodeMode);
    EXPECT_FALSE(line.EscapeActive);
  }
};

TEST(LineEnd, CarriageReturnPrintsTheLineAndResetsIt) {
  Fixture f;
  // The callback sets ColumnMode during printing; the intake must clear it and EndOfLine once the
  // line is out.
  f.Window.WhilePrinting = [](HeliosStatusWord& s) { s.Set(ColumnMode); };  // as the renderer may
  f.Put(T("A") + Bytes{0xC0} + T("B\r"));
  const std::vector<test::PrintedLine> lines = f.Window.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Buffer, (Bytes{'A', 0xC0, 'B'}));
  // A and B charge 14 each and the split mark nothing: 336 - 28.
  EXPECT_EQ(lines[0].RoomLeft, 308);
  EXPECT_EQ(lines[0].FirstDataPosition, 1);
  EXPECT_EQ(lines[0].LastDataPosition, 3);
  EXPECT_EQ(lines[0].SplitPosition, 2);
  // EndOfLine is set while the window holds the line.
  EXPECT_EQ(lines[0].Status, AfterReset | EndOfLine) << "the renderer sees the line end";
  f.ExpectEmptyLine();
  EXPECT_EQ(f.State.Status.Load(), AfterReset) << "EndOfLine and ColumnMode cleared after the line";
}

TEST(LineEnd, ModesThatLastAndModesThatEndWithTheLine) {
  Fixture f;
  // 0xE8 turns on right justify and 0xD5 turns on lower case with double width.
  f.Put(T(Esc + "|") + Bytes{0xE8, 0xD5, '\r'});
  ASSERT_EQ(f.Window.LineCount(), 1u);
  EXPECT_EQ(f.State.Status.Load(), AfterReset | RawCharSet | LowerCase | DoubleWide)
      << "right justify ends with the line";
}

TEST(LineEnd, EmptyLinePrintsOnlyAfterAnAdvance) {
  struct Case {
    const char* Name;
    Bytes In;
    bool Advance;
    std::size_t Printed;
  };
  // A line with nothing in its buffer prints only when an advance is pending. The pending advance
  // is cleared either way.
  const Case cases[] = {
      {"empty, no Adv: the paper does not move", T("\r"), false, 0},
      {"empty after Adv: a blank row", T("\r"), true, 1},
      {"only a mode code is not empty", Bytes{0xD0, '\r'}, false, 1},
      {"a skipped LF leaves the line empty", T("\n\r"), false, 0},
      {"an escape leaves the line empty", T(Esc + "&k1S\r"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    f.State.AdvancePending = c.Advance;
    f.Put(c.In);
    EXPECT_EQ(f.Window.LineCount(), c.Printed);
    EXPECT_FALSE(f.State.AdvancePending);
    f.ExpectEmptyLine();
  }
}

// Double width lasts from line to line; each line that starts in it carries
// the mode code, so it is drawn as wide as it is charged.
TEST(LineEnd, DoubleWidthCarriedToTheNextLineIsDrawnWide) {
  Fixture f;
  // The third CR ends a line that holds only the carried 0xD4, which counts as empty.
  f.Put(T(Esc + "&k1SAB\rCD\r\r"));
  ASSERT_EQ(f.Window.LineCount(), 2u) << "a line holding only the carried code is empty";
  EXPECT_EQ(f.Window.Lines()[0].Buffer, (Bytes{0xD4, 'A', 'B'}));
  EXPECT_EQ(f.Window.Lines()[1].Buffer, (Bytes{0xD4, 'C', 'D'}));
  // Two double-width characters: 336 - 2 × 28.
  EXPECT_EQ(f.Window.Lines()[1].RoomLeft, 336 - 56);
  EXPECT_EQ(f.Window.Lines()[1].FirstDataPosition, 2);
  // Turning double width off while the line holds only the carried code leaves no mode code, so
  // the buffer is just E.
  f.Put(T(Esc + "&k0SE\r"));
  ASSERT_EQ(f.Window.LineCount(), 3u);
  EXPECT_EQ(f.Window.Lines()[2].Buffer, T("E"));
  EXPECT_EQ(f.State.Status.Load(), AfterReset) << "the status word is as before";
}

TEST(LineEnd, LongLineGrowsUntilTheCarriageReturn) {
  Fixture f;
  f.Put(Repeat('A', 30));
  // 30 characters charge 420, which leaves -84, yet nothing is printed before the CR.
  EXPECT_EQ(f.State.Line.RoomLeft, 336 - 30 * 14);
  EXPECT_EQ(f.Window.LineCount(), 0u);
  f.Put(T("\r"));
  ASSERT_EQ(f.Window.LineCount(), 1u);
  EXPECT_EQ(f.Window.Lines()[0].Buffer, Repeat('A', 30));
}

TEST(LineEnd, EndlessLineIsPrintedInPiecesWithoutLosingBytes) {
  Fixture f;
  // Three full pieces and 7 bytes more, with no carriage return anywhere.
  const std::size_t total = 3 * LineIntake::MaxLineBytes + 7;
  f.Put(Repeat('A', total));
  std::size_t printed = 0;
  for (const test::PrintedLine& line : f.Window.Lines()) {
    EXPECT_LE(line.Buffer.size(), LineIntake::MaxLineBytes);
    printed += line.Buffer.size();
  }
  // Bytes printed plus bytes still waiting must add up to every byte fed.
  EXPECT_EQ(printed + f.State.Line.LineBuffer.size(), total);
  // The room never drops below -MaxLineBytes × 14, the charge of a full piece of characters.
  EXPECT_GT(f.State.Line.RoomLeft, -static_cast<std::int32_t>(LineIntake::MaxLineBytes) * 14 - 1);
}

TEST(LineEnd, WithoutAWindowTheLineIsDroppedAtItsEnd) {
  HeliosState state;
  LineIntake intake(state, nullptr);
  // With no window and no stored status, the line ended by CR is dropped and C starts the next.
  for (std::uint8_t b : T("AB\rC")) intake.PutByte(b);
  EXPECT_EQ(state.Line.LineBuffer, T("C"));
}

TEST(ModeParameters, WidthEscapeLeavesKeyAndModeBits) {
  Fixture f;
  // Every other key and mode bit is set, to show that a width escape changes DoubleWide alone.
  const std::uint16_t others = AfterReset | PrintKey | AdvanceKey | NormalMode | TraceMode |
                               ServiceRequest | LowerCase;
  f.State.Status.Store(others | DoubleWide);
  f.Put(T(Esc + "&k0S"));
  EXPECT_EQ(f.State.Status.Load(), others);
  f.Put(T(Esc + "&k1S"));
  EXPECT_EQ(f.State.Status.Load(), others | DoubleWide);
}

TEST(PrinterReset, ResetLeftByTheWindowThreadIsTakenBeforeTheNextByte) {
  Fixture f;
  f.Put(T("AB" + Esc + "&a1"));  // half a line and half an escape
  // The flag is raised from outside the intake; the next PutByte acts on it first and drops the
  // half line and the half escape.
  f.State.LineResetPending = true;
  // Without that reset, C would end the escape &a1C, which lacks the + sign, and be swallowed.
  f.Put(T("C"));
  EXPECT_EQ(f.State.Line.LineBuffer, T("C"));
  EXPECT_FALSE(f.State.LineResetPending);
}

}  // namespace
}  // namespace hpil
