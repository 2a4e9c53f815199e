// The console window: what it paints, when it shows itself, and that the
// writing thread never waits for it.
#include "ui/ConsoleWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <thread>

#include "devices/ConsoleUnit.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace std::string_literals;

// HPIL_SOURCE_DIR is defined at build time, so the golden image is read from the source tree. With
// HPIL_UPDATE_GOLDEN set, the test first overwrites this file with the current drawing and then
// compares against it.
const QString GoldenPath = QStringLiteral(HPIL_SOURCE_DIR "/tests/golden/console_widget.png");

TEST(ConsoleWidget, PaintsTheVisibleWindowAsTheGoldenImage) {
  // A pixel-for-pixel comparison only holds with the font the image was drawn with. A different
  // font stops the test here instead of reporting a pixel difference.
  ASSERT_EQ(QFontInfo(ConsoleWidget::ConsoleFont()).family(), QStringLiteral("DejaVu Sans Mono"))
      << "the image is drawn with DejaVu Sans Mono (fonts-dejavu-core)";
  ConsoleWidget widget;
  ScreenBuffer& screen = widget.Screen();
  // Every later step writes into this buffer, so a failed allocation ends the test before any
  // writing.
  ASSERT_TRUE(screen.Allocate());
  // Enough lines that the window has scrolled away from the buffer's top.
  for (int i = 0; i < 30; ++i) screen.Write("line " + std::to_string(i) + "\r\n");
  screen.Write("ASCII: The quick brown fox jumps over the lazy dog 0123456789 {|}~\r\n");
  screen.Write("Glyphs: \x01\x02\x03\x04\x05\x06\x10\x11\x14\x18\x19\x1A\x1B\x7F\r\n"s);
  screen.Write("CP437: \x81\x84\x8F\x94\x99\x9A\x9C\xE0\xE1\xE3\xE4\xE6\xE9\xEA\xEB\xF2\xF3\xFA\xFE\r\n");
  screen.Write("\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xBF \xB0\xB1\xB2\xDB\r\n\xC8\xCD\xCD\xCD\xBC \xC0\xC4\xD9\r\n");
  screen.Write(std::string(85, '='));  // wraps onto the next row
  screen.Write("\r\nblock cursor on X");
  ASSERT_TRUE(screen.SetCursorPosition({16, 37}));
  ASSERT_TRUE(screen.SetCursorInfo({100, true}));

  // Both sides are converted to RGB32 so the inequality test compares pixels in one format.
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (qEnvironmentVariableIsSet("HPIL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(image.save(GoldenPath));
  }
  const QImage golden = QImage(GoldenPath).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(golden.isNull()) << "missing " << GoldenPath.toStdString();
  // On a mismatch the drawing is saved under a fixed name in the working folder, where it can be
  // inspected or copied over the golden image.
  if (image != golden) {
    image.save(QStringLiteral("console_widget.actual.png"));
    FAIL() << "differs from the golden image; see console_widget.actual.png in the build folder";
  }
}

// Lets the window catch up with the buffer.
bool CaughtUp(ConsoleWidget& widget) {
  // qWaitFor handles events until the refresh is done, for at most 5 seconds. It returns false on
  // time-out, and every caller asserts on that result.
  return QTest::qWaitFor([&] { return !widget.RefreshPending(); }, 5000);
}

TEST(ConsoleWidget, ClosingHidesItAndTheNextShownByteOrDeviceClearShowsItAgain) {
  test::ScratchFolder folder;
  ConsoleWidget widget;
  XConsole console(widget.Screen(), folder.File("CONSOLE.TXT"));
  // A new widget starts hidden.
  EXPECT_FALSE(widget.isVisible());
  console.PutChar('a');
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(widget.windowTitle(), QStringLiteral("Kestrix Console"));

  widget.close();
  EXPECT_FALSE(widget.isVisible());
  // The literal is split after \x1b because "\x1bA" would read as one hex escape. The s suffix
  // gives a std::string, so the loop sees only the four bytes and not the terminating null.
  for (unsigned char c : "\x1b" "A\x1b<"s) console.PutChar(c);
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_FALSE(widget.isVisible()) << "moving the cursor shows nothing";
  console.PutChar('b');
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_TRUE(widget.isVisible());

  widget.close();
  // Clearing the device shows the window even though no byte was written.
  console.Clear();
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_TRUE(widget.isVisible());

  console.Close();
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_FALSE(widget.isVisible()) << "a console given back takes its window along";
}

TEST(ConsoleWidget, WritingThreadNeverWaitsForTheWindow) {
  ConsoleWidget widget;
  ASSERT_TRUE(widget.Screen().Allocate());
  // The window thread handles no event while the writer runs; a writer that
  // waited for the window would never finish.
  std::thread writer([&] {
    // The window thread is blocked in join for the whole write. The 20000 twelve-byte lines scroll
    // the screen many times over before anything is painted.
    for (int i = 0; i < 20000; ++i) widget.Screen().Write("0123456789\r\n");
    widget.Screen().Write("done");
  });
  writer.join();
  ASSERT_TRUE(CaughtUp(widget));
  EXPECT_TRUE(widget.isVisible());
  const ScreenSnapshot shot = widget.Screen().Snapshot();
  // The final write has no line end, so "done" starts the bottom row of the snapshot.
  EXPECT_EQ(shot.Row(shot.Rows - 1).substr(0, 4), "done");
}

}  // namespace
}  // namespace hpil
