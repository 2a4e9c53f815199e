/*
 * Shows display bytes on a ConsoleView through a small state machine for escape sequences, and
 * copies each shown byte into a log buffered in memory and written at line ends. Open and Clear
 * both start the log file empty; Close writes what is buffered and gives the view back.
 * ConsoleHolder builds a single XConsole on first need, on the given view or on a ScreenBuffer it
 * owns, and publishes it through an atomic pointer for other threads.
 */
#include "devices/ConsoleUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/ScreenBuffer.h"

namespace hpil {

namespace {

constexpr std::uint8_t Esc = 0x1B;
// The log goes to disk at the end of each line, and in pieces of this size.
constexpr std::size_t LogChunk = 16384;

// Every byte maps to itself except the first value of each listed pair, which maps to the second;
// it is built at compile time.
constexpr std::array<std::uint8_t, 256> MakeTranslation() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  const std::uint8_t pairs[][2] = {
      {0x00, 0x04}, {0x01, 0xFA}, {0x02, 0x14}, {0x03, 0x1B}, {0x04, 0xE0}, {0x05, 0xE1},
      {0x06, 0xE2}, {0x07, 0x19}, {0x08, 0x7F}, {0x09, 0xE5}, {0x0B, 0xF2}, {0x0C, 0xE6},
      {0x0E, 0xE7}, {0x0F, 0xE8}, {0x10, 0xE9}, {0x11, 0xEA}, {0x12, 0xEB}, {0x13, 0x8F},
      {0x14, 0x86}, {0x15, 0x8E}, {0x16, 0x84}, {0x17, 0x99}, {0x18, 0x94}, {0x19, 0x9A},
      {0x1A, 0x81}, {0x1C, 0xE4}, {0x1D, 0xD8}, {0x1E, 0x9C}, {0x1F, 0xB1}, {0x7B, 0xE3},
      {0x7C, 0xF3}, {0x7D, 0x10}, {0x7E, 0xE4}, {0x7F, 0xC3},
  };
  for (const auto& pair : pairs) table[pair[0]] = pair[1];
  return table;
}

constexpr std::array<std::uint8_t, 256> Translation = MakeTranslation();

// Loops because a write may take only part of the data; an interrupted call is tried again.
void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a log that cannot be written loses the text silently
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

XConsole::XConsole(ConsoleView& view, std::string logPath)
    : View_(view), LogPath_(std::move(logPath)) {}

XConsole::~XConsole() {
  if (IsOpen) Close();
  CloseLog();
}

std::uint8_t XConsole::TranslateChar(std::uint8_t byte) { return Translation[byte]; }

// The buffer is emptied even without an open file; Log adds nothing while LogFd_ is -1, so it
// cannot grow there.
void XConsole::FlushLog() {
  if (LogBuffer_.empty()) return;
  if (LogFd_ >= 0) WriteAll(LogFd_, LogBuffer_);
  LogBuffer_.clear();
}

void XConsole::CloseLog() {
  FlushLog();
  if (LogFd_ >= 0) ::close(LogFd_);
  LogFd_ = -1;
}

// Truncates the file; if open fails, LogFd_ stays -1 and Log drops every byte until the next Open
// or Clear.
void XConsole::RestartLog() {
  CloseLog();
  LogFd_ = ::open(LogPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void XConsole::Log(std::uint8_t byte) {
  if (LogFd_ < 0) return;
  LogBuffer_.push_back(static_cast<char>(byte));
  if (byte == '\n' || LogBuffer_.size() >= LogChunk) FlushLog();
}

// EscState is reset so that a sequence cut short before a close does not swallow the first bytes
// after reopening.
void XConsole::Open() {
  View_.Allocate();  // a console that cannot be had leaves only the log
  IsOpen = true;
  EscState = 0;
  View_.SetTitle(Title);
  RestartLog();
}

void XConsole::Close() {
  CloseLog();
  View_.Release();
  IsOpen = false;
}

void XConsole::Clear() {
  // When closed, Open already restarts the log, so RestartLog is only called here when the console
  // is open.
  if (IsOpen)
    RestartLog();
  else
    Open();
  ConsoleScreenInfo info;
  if (!View_.GetScreenInfo(info)) return;
  // Blank the visible window from its top-left cell, wherever the cursor is,
  // and leave the cursor there, so the window shows nothing of the old text.
  const ConsoleRect window = info.Window;
  // A window from column 0 to 79 gives an 80-space line, written once for each row from Top to
  // Bottom.
  const std::string line(static_cast<std::size_t>(window.Right - window.Left + 1), ' ');
  const auto* blanks = reinterpret_cast<const std::uint8_t*>(line.data());
  View_.SetCursorPosition({window.Left, window.Top});
  for (int row = window.Top; row <= window.Bottom; ++row) View_.Write(blanks, line.size());
  View_.SetCursorPosition({window.Left, window.Top});
}

void XConsole::PutChar(std::uint8_t byte) {
  if (!IsOpen) Open();
  // Example: ESC '%' 5 2 sets column 5, row 2; ESC 'A' moves up one row; any other byte after ESC
  // is taken as a command at once.
  switch (EscState) {
    case 0:
      if (byte == Esc) {
        EscState = 1;
      } else {
        const std::uint8_t shown = TranslateChar(byte);
        View_.Write(&shown, 1);
        Log(shown);
      }
      break;
    case 1:
      EscCommand = static_cast<char>(byte);
      if (EscCommand == '%')
        EscState = 2;
      else
        DoEscape();
      break;
    case 2:
      EscColumn = byte;
      EscState = 3;
      break;
    default:
      EscRow = byte;
      DoEscape();
      break;
  }
}

// The state goes back to 0 first, so a failed screen query drops the sequence instead of leaving
// it half read.
void XConsole::DoEscape() {
  EscState = 0;
  ConsoleCursorInfo cursor;
  const bool haveCursor = View_.GetCursorInfo(cursor);
  ConsoleScreenInfo info;
  if (!View_.GetScreenInfo(info)) return;
  ConsoleCoord at = info.Cursor;
  // Stays true only for the four commands that change the cursor's visibility or size; an unknown
  // command still re-clamps and re-sets the position.
  bool cursorChanged = true;
  switch (EscCommand) {
    case '%': at = {EscColumn, EscRow}; cursorChanged = false; break;
    case 'A': --at.Y; cursorChanged = false; break;
    case 'B': ++at.Y; cursorChanged = false; break;
    case 'C': ++at.X; cursorChanged = false; break;
    case 'D': --at.X; cursorChanged = false; break;
    case 'H': at = {0, 0}; cursorChanged = false; break;
    case '<': cursor.Visible = false; break;
    case '>': cursor.Visible = true; break;
    case 'Q': cursor.Size = 1; break;
    case 'R': cursor.Size = 100; break;
    default: cursorChanged = false; break;
  }
  // Held inside the visible window, in this order.
  const ConsoleRect& w = info.Window;
  // Example: with a window of columns 0 to 79 and rows 0 to 24, a cursor moved to (-1, 30) ends at
  // (0, 24).
  if (at.Y < w.Top) at.Y = w.Top;
  if (at.X < w.Left) at.X = w.Left;
  if (at.X > w.Right) at.X = w.Right;
  if (at.Y > w.Bottom) at.Y = w.Bottom;
  View_.SetCursorPosition(at);
  // Without cursor info a shape change is skipped, while the position is still set.
  if (cursorChanged && haveCursor) View_.SetCursorInfo(cursor);
}

ConsoleHolder::ConsoleHolder(const std::string& programPath)
    : LogPath_(programPath + XConsole::LogFileName) {}

ConsoleHolder::~ConsoleHolder() { FreeConsoleWindow(); }

// The view is used only on the first call; the pointer is published after the console is fully
// built, so Existing never sees it half made.
XConsole& ConsoleHolder::NeedConsole(ConsoleView* view) {
  if (!Console_) {
    if (view == nullptr) {
      OwnScreen_ = std::make_unique<ScreenBuffer>();
      view = OwnScreen_.get();
    }
    Console_ = std::make_unique<XConsole>(*view, LogPath_);
    Published_ = Console_.get();
  }
  if (!Console_->IsOpen) Console_->Open();
  return *Console_;
}

void ConsoleHolder::FreeConsoleWindow() {
  // Unpublished first, so Existing stops returning the console before it is freed; the console
  // goes before OwnScreen_, which it may still refer to while closing.
  Published_ = nullptr;
  Console_.reset();
  OwnScreen_.reset();
}

}  // namespace hpil
