// The display device's console on a screen-buffer model: translation,
// escape sequences, clearing and the CONSOLE.TXT log.
#include "devices/ConsoleUnit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/ScreenBuffer.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using test::ScratchFolder;
using namespace std::string_literals;

// Pads text with spaces to BufferColumns, the form in which BufferRow reads back a row.
std::string Padded(const std::string& text) {
  return text + std::string(ScreenBuffer::BufferColumns - text.size(), ' ');
}

// An XConsole drawing on a ScreenBuffer model, with its log file in a scratch folder that is fresh
// for each test.
class ConsoleTest : public ::testing::Test {
 protected:
  ScratchFolder Folder;
  ScreenBuffer Screen;
  XConsole Console{Screen, Folder.File("CONSOLE.TXT")};

  void Put(const std::string& bytes) {
    // Bytes go through unsigned char, so values above 0x7F reach PutChar unchanged.
    for (unsigned char c : bytes) Console.PutChar(c);
  }
  ConsoleScreenInfo Info() const {
    ConsoleScreenInfo info;
    EXPECT_TRUE(Screen.GetScreenInfo(info));
    return info;
  }
  ConsoleCursorInfo Cursor() const {
    ConsoleCursorInfo cursor;
    EXPECT_TRUE(Screen.GetCursorInfo(cursor));
    return cursor;
  }
  std::string Log() {
    // The log is held in memory until a line end, so it is flushed before the file is read.
    Console.FlushLog();
    return Folder.Read("CONSOLE.TXT");
  }
  // Fills the buffer with numbered lines until the window has scrolled.
  void ScrollWindow(int lines) {
    // Each CR LF moves down a row; 40 lines in the 25-row window leave its top at row 40 - 24 =
    // 16.
    for (int i = 0; i < lines; ++i) Put("line " + std::to_string(i) + "\r\n");
  }
};

TEST_F(ConsoleTest, TranslationTable) {
  const std::map<std::uint8_t, std::uint8_t> table = {
      {0x00, 0x04}, {0x01, 0xFA}, {0x02, 0x14}, {0x03, 0x1B}, {0x04, 0xE0}, {0x05, 0xE1},
      {0x06, 0xE2}, {0x07, 0x19}, {0x08, 0x7F}, {0x09, 0xE5}, {0x0B, 0xF2}, {0x0C, 0xE6},
      {0x0E, 0xE7}, {0x0F, 0xE8}, {0x10, 0xE9}, {0x11, 0xEA}, {0x12, 0xEB}, {0x13, 0x8F},
      {0x14, 0x86}, {0x15, 0x8E}, {0x16, 0x84}, {0x17, 0x99}, {0x18, 0x94}, {0x19, 0x9A},
      {0x1A, 0x81}, {0x1C, 0xE4}, {0x1D, 0xD8}, {0x1E, 0x9C}, {0x1F, 0xB1}, {0x7B, 0xE3},
      {0x7C, 0xF3}, {0x7D, 0x10}, {0x7E, 0xE4}, {0x7F, 0xC3},
  };
  // The loop covers all 256 bytes: those missing from the table must come back unchanged.
  for (int byte = 0; byte < 256; ++byte) {
    const auto found = table.find(static_cast<std::uint8_t>(byte));
    const int expected = found != table.end() ? found->second : byte;
    EXPECT_EQ(XConsole::TranslateChar(static_cast<std::uint8_t>(byte)), expected) << "byte " << byte;
  }
}

TEST_F(ConsoleTest, ShowsTranslatedBytesAndLogsThemButNotEscapes) {
  // Worked: ESC % with 0x0A and 0x00 sets column 10, row 0, so B lands at column 10 after the
  // three bytes in columns 0 to 2, leaving seven blanks. The log holds the translated bytes and
  // never the escape bytes.
  Put("A~\x05\x1b%\x0a\x00" "B\x1bZC\r\nD"s);
  EXPECT_TRUE(Console.IsOpen);
  // "~" is shown as 0xE4, 0x05 as 0xE1; ESC % 10 0 moved the cursor; ESC Z
  // did nothing and swallowed the Z; CR LF acted as they do on a console.
  EXPECT_EQ(Screen.BufferRow(0), Padded("A\xE4\xE1       BC"));
  EXPECT_EQ(Screen.BufferRow(1), Padded("D"));
  EXPECT_EQ(Log(), "A\xE4\xE1" "BC\r\nD");
}

TEST_F(ConsoleTest, OpenSetsTheTitleAndStartsTheLogEmpty) {
  Folder.Write("CONSOLE.TXT", "from an earlier run");
  // Open allocates the screen and empties a log left by an earlier run.
  Console.Open();
  EXPECT_TRUE(Screen.Allocated());
  EXPECT_EQ(Screen.Snapshot().Title, "Kestrix Console");
  EXPECT_EQ(Folder.Read("CONSOLE.TXT"), "");
}

TEST_F(ConsoleTest, EscapeSequences) {
  struct Case {
    const char* Name;
    std::string Bytes;
    ConsoleCoord At;
    ConsoleCursorInfo Cursor;
  };
  // The normal cursor is size 25 and visible. R sets size 100, Q sets size 1, < hides and > shows,
  // and each changes only its own part.
  const ConsoleCursorInfo normal{25, true};
  // Each case starts with the cursor at column 10, row 5.
  const std::vector<Case> cases = {
      {"ESC % x y", std::string("\x1b%\x05\x02", 4), {5, 2}, normal},
      {"ESC % 0 0", std::string("\x1b%\x00\x00", 4), {0, 0}, normal},
      {"ESC A up", "\x1b" "A", {10, 4}, normal},
      {"ESC B down", "\x1b" "B", {10, 6}, normal},
      {"ESC C right", "\x1b" "C", {11, 5}, normal},
      {"ESC D left", "\x1b" "D", {9, 5}, normal},
      {"ESC H home", "\x1b" "H", {0, 0}, normal},
      {"unknown command", "\x1b" "Z", {10, 5}, normal},
      {"column right of the window", "\x1b%\xC8\x03", {79, 3}, normal},
      {"row below the window", "\x1b%\x03\xC8", {3, 24}, normal},
      {"both beyond", "\x1b%\xFF\xFF", {79, 24}, normal},
      {"hide keeps the size", "\x1bR\x1b<", {10, 5}, {100, false}},
      {"show keeps the size", "\x1bQ\x1b<\x1b>", {10, 5}, {1, true}},
      {"thin keeps hidden", "\x1b<\x1bQ", {10, 5}, {1, false}},
      {"block keeps hidden", "\x1b<\x1bR", {10, 5}, {100, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder folder;
    ScreenBuffer screen;
    XConsole console(screen, folder.File("CONSOLE.TXT"));
    // The prefix sets column 10, row 5, the start every case assumes.
    for (unsigned char b : std::string("\x1b%\x0a\x05", 4) + c.Bytes) console.PutChar(b);
    ConsoleScreenInfo info;
    ConsoleCursorInfo cursor;
    ASSERT_TRUE(screen.GetScreenInfo(info));
    ASSERT_TRUE(screen.GetCursorInfo(cursor));
    EXPECT_EQ(info.Cursor, c.At);
    EXPECT_EQ(cursor, c.Cursor);
    // State 0 means each sequence is complete, so no later byte would be taken as an operand.
    EXPECT_EQ(console.EscState, 0);
    // Row 5 stays blank, so no byte of an escape sequence is drawn.
    EXPECT_EQ(screen.BufferRow(5), Padded("")) << "escape sequences show nothing";
  }
}

TEST_F(ConsoleTest, CursorIsHeldInsideTheScrolledWindow) {
  ScrollWindow(40);
  const ConsoleRect window = Info().Window;
  ASSERT_EQ(window.Top, 16);
  Put("\x1bH");
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{0, 16})) << "home is the window's top row";
  Put("\x1b" "A");
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{0, 16}));
  Put("\x1b" "D");
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{0, 16}));
  // Rows are buffer rows, held to the window: row 2 becomes its top, 16, and row 0x50 = 80 becomes
  // its bottom, 40.
  Put(std::string("\x1b%\x05\x02", 4));
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{5, 16}));
  Put(std::string("\x1b%\x05\x50", 4));
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{5, 40}));
  Put("\x1b" "B");
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{5, 40}));
  EXPECT_EQ(Info().Window, window) << "holding the cursor never scrolls the window";
}

TEST_F(ConsoleTest, EscapeStateSurvivesADeviceClearInTheMiddle) {
  Put("\x1b%");
  Console.Clear();
  // State 2 means the two operands of ESC % are still awaited after Clear, so 0x07 and 0x03 set
  // the cursor instead of being shown.
  EXPECT_EQ(Console.EscState, 2);
  Put(std::string("\x07\x03", 2));
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{7, 3}));
  Put("x");
  EXPECT_EQ(Screen.BufferRow(3), Padded("       x"));
}

TEST_F(ConsoleTest, ClearBlanksTheVisibleWindowWithoutLoggingAndHomesTheCursor) {
  ScrollWindow(40);
  // 0x1E is row 30, inside the window that spans rows 16 to 40.
  Put(std::string("\x1b%\x0a\x1e", 4));  // cursor in the middle of the window
  const ConsoleRect window = Info().Window;
  Console.Clear();
  EXPECT_EQ(Log(), "") << "the log starts again, the blanks are not in it";
  EXPECT_EQ(Info().Window, window);
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{window.Left, window.Top}));
  const ScreenSnapshot shot = Screen.Snapshot();
  for (int row = 0; row < shot.Rows; ++row) EXPECT_EQ(shot.Row(row), Padded("")) << "row " << row;
  // Only the window is blanked; buffer rows above it keep their text.
  EXPECT_EQ(Screen.BufferRow(window.Top - 1), Padded("line 15")) << "scrolled-off text stays";
  Put("new\r\n");
  EXPECT_EQ(Log(), "new\r\n");
}

TEST_F(ConsoleTest, ClearAtTheEndOfTheBufferLeavesABlankWindow) {
  // BufferRows + 20 lines fill the buffer and keep it scrolling; Clear must still leave a blank
  // window with the cursor at 0,0.
  ScrollWindow(ScreenBuffer::BufferRows + 20);
  Console.Clear();
  const ScreenSnapshot shot = Screen.Snapshot();
  for (int row = 0; row < shot.Rows; ++row) EXPECT_EQ(shot.Row(row), Padded("")) << "row " << row;
  EXPECT_EQ(shot.Cursor, (ConsoleCoord{0, 0}));
}

TEST_F(ConsoleTest, ClearOpensAClosedConsole) {
  Folder.Write("CONSOLE.TXT", "stale");
  // Clearing a closed console opens it, which also empties the stale log.
  Console.Clear();
  EXPECT_TRUE(Console.IsOpen);
  EXPECT_TRUE(Screen.Allocated());
  EXPECT_EQ(Folder.Read("CONSOLE.TXT"), "");
  EXPECT_EQ(Info().Cursor, (ConsoleCoord{0, 0}));
}

TEST_F(ConsoleTest, LogReachesTheDiskAtEachLineEndAndWhenClosed) {
  Put("first\r\n");
  // Text is written through at LF, while "sec" waits in memory until Close writes it out.
  EXPECT_EQ(Folder.Read("CONSOLE.TXT"), "first\r\n") << "written through at LF";
  Put("sec");
  EXPECT_TRUE(Console.LogPending());
  Console.Close();
  EXPECT_EQ(Folder.Read("CONSOLE.TXT"), "first\r\nsec");
  EXPECT_FALSE(Screen.Allocated());
  // A long text without a line end does not wait in memory forever.
  Put(std::string(100000, 'x'));
  // Bytes put after Close still reach the file; more than 80000 on disk shows that text with no
  // line end is written in pieces.
  EXPECT_GT(Folder.Read("CONSOLE.TXT").size(), 80000u);
}

TEST(Console, TextIsShownWhenTheLogCannotBeCreated) {
  ScreenBuffer screen;
  // The folder does not exist, so the log cannot be made; the screen must still show the text.
  XConsole console(screen, "/nonexistent-folder/CONSOLE.TXT");
  for (unsigned char c : std::string("still shown\r\n")) console.PutChar(c);
  console.Clear();
  console.PutChar('x');
  EXPECT_EQ(screen.BufferRow(0), Padded("x"));
}

TEST(Console, LogStillWorksWhenNoConsoleCanBeHad) {
  ScratchFolder folder;
  // A view that can never be allocated: every console call fails.
  class DeadView : public ScreenBuffer {
   public:
    // Allocation always fails, so no screen call works. The log still records text, and Clear
    // empties it, so only "ef\n" remains.
    bool Allocate() override { return false; }
  } dead;
  XConsole console(dead, folder.File("CONSOLE.TXT"));
  for (unsigned char c : std::string("ab\x1b" "Acd\r\n")) console.PutChar(c);
  console.Clear();
  for (unsigned char c : std::string("ef\n")) console.PutChar(c);
  console.FlushLog();
  EXPECT_EQ(folder.Read("CONSOLE.TXT"), "ef\n");
}

TEST(ConsoleHolder, OneConsoleFromFirstUseUntilFreed) {
  ScratchFolder folder;
  ScreenBuffer screen;
  ConsoleHolder holder(folder.Path());
  EXPECT_EQ(holder.Existing(), nullptr);
  // NeedConsole makes the console on first use and returns the same object until
  // FreeConsoleWindow, which flushes the log and releases the screen.
  XConsole& console = holder.NeedConsole(&screen);
  EXPECT_TRUE(console.IsOpen);
  EXPECT_EQ(&holder.NeedConsole(&screen), &console);
  console.PutChar('z');
  holder.FreeConsoleWindow();
  EXPECT_EQ(holder.Existing(), nullptr);
  EXPECT_FALSE(screen.Allocated());
  EXPECT_EQ(folder.Read("CONSOLE.TXT"), "z") << "flushed when freed";

  // Without a window the console keeps a screen of its own.
  XConsole& own = holder.NeedConsole(nullptr);
  own.PutChar('q');
  ConsoleScreenInfo info;
  ASSERT_TRUE(own.View().GetScreenInfo(info));
  // With no window given, the console writes to its own view, and the one character put moves the
  // cursor to column 1.
  EXPECT_EQ(info.Cursor, (ConsoleCoord{1, 0}));
}

}  // namespace
}  // namespace hpil
