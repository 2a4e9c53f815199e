// The console's screen-buffer model: processed output, wrap, scrolling and
// the visible window that follows the cursor.
#include "host/ScreenBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CodePage437.h"

namespace hpil {
namespace {

// Builds the expected row at full buffer width: the text followed by spaces up to BufferColumns.
// The text must be no longer than that width.
std::string Padded(const std::string& text) {
  return text + std::string(ScreenBuffer::BufferColumns - text.size(), ' ');
}

// Fails the current test if GetScreenInfo fails, and then returns the default-built info.
ConsoleScreenInfo Info(const ScreenBuffer& screen) {
  ConsoleScreenInfo info;
  EXPECT_TRUE(screen.GetScreenInfo(info));
  return info;
}

class CountingObserver : public ScreenObserver {
 public:
  // Counts show requests (true) and repaints (false) separately.
  void ScreenChanged(bool show) override { (show ? Shows : Repaints)++; }
  int Shows = 0;
  int Repaints = 0;
};

TEST(ScreenBuffer, EveryOperationFailsWithoutAConsole) {
  // Before Allocate, every call fails. Allocate succeeds only once. After Release, a new Allocate
  // gives a blank buffer with the cursor at the origin, not the old text.
  ScreenBuffer screen;
  ConsoleScreenInfo info;
  ConsoleCursorInfo cursor;
  EXPECT_FALSE(screen.Write("x"));
  EXPECT_FALSE(screen.GetScreenInfo(info));
  EXPECT_FALSE(screen.GetCursorInfo(cursor));
  EXPECT_FALSE(screen.SetCursorInfo(cursor));
  EXPECT_FALSE(screen.SetCursorPosition({1, 1}));
  EXPECT_FALSE(screen.SetTitle("t"));

  EXPECT_TRUE(screen.Allocate());
  EXPECT_FALSE(screen.Allocate()) << "the program has its console already";
  ASSERT_TRUE(screen.Write("old"));
  screen.Release();
  EXPECT_FALSE(screen.Write("x"));
  // A console allocated again is new and blank.
  ASSERT_TRUE(screen.Allocate());
  EXPECT_EQ(screen.BufferRow(0), Padded(""));
  EXPECT_EQ(Info(screen).Cursor, (ConsoleCoord{0, 0}));
}

TEST(ScreenBuffer, NewConsoleHasAWindowOf80By25OverALargerBuffer) {
  ScreenBuffer screen;
  ASSERT_TRUE(screen.Allocate());
  const ConsoleScreenInfo info = Info(screen);
  // The window covers columns 0 to 79 and rows 0 to 24 at the buffer's top left, with both ends
  // inclusive. The buffer is 80 wide and taller than the window.
  EXPECT_EQ(info.Window, (ConsoleRect{0, 0, 79, 24}));
  EXPECT_EQ(info.Size.X, 80);
  EXPECT_GT(info.Size.Y, 25);
  ConsoleCursorInfo cursor;
  ASSERT_TRUE(screen.GetCursorInfo(cursor));
  // A new cursor has size 25 and is visible.
  EXPECT_EQ(cursor, (ConsoleCursorInfo{25, true}));
}

TEST(ScreenBuffer, ProcessedOutput) {
  struct Case {
    const char* Name;
    std::string Text;
    std::string Row0;
    std::string Row1;
    ConsoleCoord Cursor;
  };
  // In the TAB case, column 1 jumps to 8 and column 9 jumps to 16, so C lands at 16 and the cursor
  // at 17. Writing the 80th character already moves the cursor to the next row, so in the wrap
  // case bc lands on row 1 with the cursor at 2.
  const std::vector<Case> cases = {
      {"CR returns to column 0", "ABC\rx", "xBC", "", {1, 0}},
      {"LF starts the next row at column 0", "ABC\nx", "ABC", "x", {1, 1}},
      {"CR LF", "AB\r\nCD", "AB", "CD", {2, 1}},
      {"BS moves back without erasing", "AB\bx", "Ax", "", {2, 0}},
      {"BS at column 0 stays", "\bx", "x", "", {1, 0}},
      {"TAB to the next multiple of 8", "A\tB\tC", "A       B       C", "", {17, 0}},
      {"BEL shows nothing", "A\aB", "AB", "", {2, 0}},
      {"other control codes are glyphs", std::string("\x01\x1B\x7F", 3), "\x01\x1B\x7F", "", {3, 0}},
      {"wrap at the end of the line", std::string(80, 'a') + "bc", std::string(80, 'a'), "bc", {2, 1}},
      {"the 80th character moves the cursor to the next row", std::string(80, 'a'),
       std::string(80, 'a'), "", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case uses a new console, so rows and cursor start empty.
    ScreenBuffer screen;
    ASSERT_TRUE(screen.Allocate());
    ASSERT_TRUE(screen.Write(c.Text));
    EXPECT_EQ(screen.BufferRow(0), Padded(c.Row0));
    EXPECT_EQ(screen.BufferRow(1), Padded(c.Row1));
    EXPECT_EQ(Info(screen).Cursor, c.Cursor);
  }
}

TEST(ScreenBuffer, WindowFollowsTheCursorAndTheBufferScrollsAtItsEnd) {
  ScreenBuffer screen;
  ASSERT_TRUE(screen.Allocate());
  // Thirty lines, each ending in CR LF, leave the cursor on row 30. The 25-row window then spans
  // rows 6 to 30, with the cursor's row at the bottom.
  for (int i = 0; i < 30; ++i) screen.Write("line " + std::to_string(i) + "\r\n");
  ConsoleScreenInfo info = Info(screen);
  EXPECT_EQ(info.Cursor, (ConsoleCoord{0, 30}));
  EXPECT_EQ(info.Window, (ConsoleRect{0, 6, 79, 30}));
  // Snapshot rows and the snapshot cursor are relative to the window. Window row 0 is buffer row
  // 6, and buffer row 30 becomes 24.
  ScreenSnapshot shot = screen.Snapshot();
  EXPECT_EQ(shot.Row(0), Padded("line 6"));
  EXPECT_EQ(shot.Cursor, (ConsoleCoord{0, 24}));

  // Moving the cursor above the window brings the window up to it.
  ASSERT_TRUE(screen.SetCursorPosition({3, 2}));
  // Row 2 becomes the window's top, so the window spans rows 2 to 26.
  EXPECT_EQ(Info(screen).Window, (ConsoleRect{0, 2, 79, 26}));

  // Past the last buffer row everything moves up and the top row is lost.
  ASSERT_TRUE(screen.SetCursorPosition({0, 30}));
  for (int i = 30; i < ScreenBuffer::BufferRows + 5; ++i)
    screen.Write("line " + std::to_string(i) + "\r\n");
  info = Info(screen);
  const int last = ScreenBuffer::BufferRows - 1;
  EXPECT_EQ(info.Cursor, (ConsoleCoord{0, last}));
  EXPECT_EQ(info.Window, (ConsoleRect{0, last - 24, 79, last}));
  EXPECT_EQ(screen.BufferRow(0), Padded("line 6"));
  EXPECT_EQ(screen.BufferRow(last - 1), Padded("line " + std::to_string(ScreenBuffer::BufferRows + 4)));
  EXPECT_EQ(screen.BufferRow(last), Padded(""));
}

TEST(ScreenBuffer, CursorPositionAndInfoRejectWhatIsOutOfRange) {
  ScreenBuffer screen;
  ASSERT_TRUE(screen.Allocate());
  ASSERT_TRUE(screen.SetCursorPosition({5, 5}));
  // Valid positions are columns 0 to 79 and rows 0 to BufferRows - 1. A rejected move leaves the
  // cursor where it was.
  for (ConsoleCoord bad : {ConsoleCoord{-1, 0}, ConsoleCoord{0, -1}, ConsoleCoord{80, 0},
                           ConsoleCoord{0, ScreenBuffer::BufferRows}}) {
    EXPECT_FALSE(screen.SetCursorPosition(bad));
  }
  EXPECT_EQ(Info(screen).Cursor, (ConsoleCoord{5, 5}));

  // A cursor size of 0 or 101 is refused, while 100 is accepted, even with the cursor hidden.
  EXPECT_FALSE(screen.SetCursorInfo({0, true}));
  EXPECT_FALSE(screen.SetCursorInfo({101, true}));
  EXPECT_TRUE(screen.SetCursorInfo({100, false}));
  ConsoleCursorInfo cursor;
  ASSERT_TRUE(screen.GetCursorInfo(cursor));
  EXPECT_EQ(cursor, (ConsoleCursorInfo{100, false}));
}

TEST(ScreenBuffer, WritingAsksForTheWindowAndCursorMovesOnlyRepaint) {
  ScreenBuffer screen;
  CountingObserver observer;
  screen.SetObserver(&observer);
  // Without a console, writing sends nothing to the observer.
  screen.Write("not allocated");
  EXPECT_EQ(observer.Shows + observer.Repaints, 0);
  ASSERT_TRUE(screen.Allocate());
  EXPECT_EQ(observer.Shows, 1);
  screen.SetCursorPosition({1, 1});
  screen.SetCursorInfo({50, true});
  EXPECT_EQ(observer.Shows, 1);
  // Allocate asks once for the window to be shown. Cursor moves and cursor-info changes ask only
  // for repaints, while writing asks to show the window again.
  EXPECT_EQ(observer.Repaints, 2);
  screen.Write("x");
  EXPECT_EQ(observer.Shows, 2);
}

TEST(CodePage437, GlyphsOfControlCodesAndTheUpperHalf) {
  const std::pair<std::uint8_t, char16_t> cases[] = {
      {0x01, u'\u263A'}, {0x04, u'\u2666'}, {0x10, u'\u25BA'}, {0x14, u'\u00B6'},
      {0x19, u'\u2193'}, {0x1B, u'\u2190'}, {0x41, u'A'},      {0x7F, u'\u2302'},
      {0x81, u'\u00FC'}, {0x8F, u'\u00C5'}, {0xB1, u'\u2592'}, {0xC3, u'\u251C'},
      {0xD8, u'\u256A'}, {0xE0, u'\u03B1'}, {0xE4, u'\u03A3'}, {0xE6, u'\u00B5'},
      {0xF3, u'\u2264'}, {0xFA, u'\u00B7'}, {0xFE, u'\u25A0'}, {0xFF, u'\u00A0'},
  };
  // Each case checks one byte against the UTF-16 unit expected for it. The cases cover control
  // codes drawn as glyphs, plain ASCII, 0x7F and the upper half.
  for (const auto& [byte, glyph] : cases) {
    EXPECT_EQ(CodePage437ToUnicode(byte), glyph) << "byte " << int(byte);
  }
}

}  // namespace
}  // namespace hpil
