// Windows where the user can see them: a saved place is used only where the
// window is then on a screen, else the window is centred; no window is
// larger than the screen. The main window, the thermal printer window and
// the console window.
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "core/SettingsFile.h"
#include "support/LinkHarness.h"
#include "support/WaitProcessing.h"
#include "ui/ConsoleWidget.h"
#include "ui/HeliosForm.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

// FitWindow takes the wanted frame, whether a saved place exists, and the available areas of the
// screens, and returns the frame to use. Each case pins one rule, and the expected frames are
// worked out with 30 pixels kept for the title bar.
TEST(WindowPlacement, SavedPlaceOnlyWhereTheWindowIsSeenAndNeverLargerThanTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  const QRect right(1280, 0, 1920, 1080);
  const QSize window(400, 300);
  // Worked: x is (1280 - 400) / 2 = 440 and y is (1024 - 300 - 30) / 2 = 347, so the centred
  // window plus its title fits in the first screen.
  const QPoint centred(440, 347);  // in the first screen, with room for the title
  struct Case {
    const char* What;
    QRect Wanted;
    // False means there is no saved place, so the window is centred even where Wanted's corner
    // would fit.
    bool Place;
    // A saved place counts if the window is seen on any of these areas, as the second-screen case
    // shows with a corner at x 1800.
    std::vector<QRect> Areas;
    QRect Expected;
  };
  // Worked: with a top of 994 the title covers rows 994 to 1023, yet the case is centred, so
  // barely touching the screen is not enough. At x 1200 only 80 of 400 pixels are on the screen
  // and the window is centred, while at x 1000 there are 280 and the place is kept. A tall window
  // keeps its corner, and its height is cut to 1024 - 30 = 994.
  const Case cases[] = {
      {"kept", {QPoint(100, 100), window}, true, {screen}, {QPoint(100, 100), window}},
      {"no saved place", {QPoint(100, 100), window}, false, {screen}, {centred, window}},
      {"below the screen (a run at another scale)", {QPoint(400, 1120), window}, true, {screen}, {centred, window}},
      {"title above the screen", {QPoint(100, -10), window}, true, {screen}, {centred, window}},
      {"title bottom just on the screen", {QPoint(100, 1024 - 30), window}, true, {screen}, {centred, window}},
      {"too little of the title to grab", {QPoint(1200, 100), window}, true, {screen}, {centred, window}},
      {"most of it on the screen", {QPoint(1000, 100), window}, true, {screen}, {QPoint(1000, 100), window}},
      {"on the second screen", {QPoint(1800, 100), window}, true, {screen, right}, {QPoint(1800, 100), window}},
      {"taller than the screen", {QPoint(100, 0), QSize(356, 3000)}, true, {screen},
       {QPoint(100, 0), QSize(356, 1024 - 30)}},
      {"wider and taller, centred", {QPoint(0, 0), QSize(5000, 5000)}, false, {screen},
       {QPoint(0, 0), QSize(1280, 994)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(FitWindow(c.Wanted, c.Place, c.Areas), c.Expected);
  }
}

// KeepOnScreen returns the corner that moves a frame left or up just far enough to end inside the
// area. Worked: 900 + 500 = 1400 passes 1280, so x becomes 1280 - 500 = 780, and a bottom of 800 +
// 400 = 1200 gives y 600. A frame wider than the area gets the area's left edge, x 0.
TEST(WindowPlacement, AWindowThatGrewIsMovedBackOntoItsScreen) {
  const QRect area(0, 0, 1280, 1000);
  struct Case {
    const char* What;
    QRect Frame;
    QPoint Expected;
  };
  const Case cases[] = {
      {"inside", {QPoint(100, 100), QSize(500, 400)}, {100, 100}},
      {"just touching the right edge", {QPoint(780, 100), QSize(500, 400)}, {780, 100}},
      {"past the right edge", {QPoint(900, 100), QSize(500, 400)}, {780, 100}},
      {"past the bottom", {QPoint(100, 800), QSize(500, 400)}, {100, 600}},
      {"wider than the area: its left edge on the area's", {QPoint(300, 100), QSize(1500, 400)}, {0, 100}},
      {"on a screen to the right", {QPoint(1400, 100), QSize(500, 400)}, {780, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(KeepOnScreen(c.Frame, area), c.Expected);
  }
}

// Uses the primary screen's available area, which under the offscreen platform set in main is a
// fixed size.
class PlacedWindows : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  QRect Area = QGuiApplication::primaryScreen()->availableGeometry();

  void Write(const std::string& settings) {
    // Every file opens the Interface section with Port=PTY, so text passed in lands in that
    // section unless it starts another; a blank TAPE.LIF is created too.
    Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n" + settings);
    Folder.Write("TAPE.LIF", "");
  }
  // The frame's corner and the client size with room for the title: on the screen.
  bool OnScreen(const QWidget& w) const {
    // Adds TitleAllowance to the height, so a window counts as on the screen only if its title
    // also fits.
    return Area.contains(QRect(w.pos(), w.size() + QSize(0, TitleAllowance)));
  }
};

TEST_F(PlacedWindows, MainWindowAndConsoleOffEveryScreenAreCentredAndFitTheScreen) {
  // The main window's top is 500 below the area and the console sits 9000 to the left, three times
  // as wide and twice as high as the area, so both must be moved and shrunk.
  Write("Left=400\nTop=" + std::to_string(Area.bottom() + 500) +
        "\n[Console]\nLeft=-9000\nTop=10\nWidth=" + std::to_string(Area.width() * 3) +
        "\nHeight=" + std::to_string(Area.height() * 2) + "\n");
  THpilForm form(Folder.File("hpil-server"));
  EXPECT_TRUE(OnScreen(form)) << form.x() << "," << form.y();
  ConsoleWidget* console = form.ConsoleWindow();
  EXPECT_LE(console->width(), Area.width());
  EXPECT_LE(console->height(), Area.height() - TitleAllowance);
  EXPECT_TRUE(OnScreen(*console)) << console->x() << "," << console->y();
}

// A long note makes the main window wider: near the screen's right edge it
// moves left, so that its right-hand controls stay on the screen.
TEST_F(PlacedWindows, MainWindowThatGrowsStaysOnTheScreen) {
  Write("");
  THpilForm form(Folder.File("hpil-server"));
  form.show();
  // The frame's right edge is 10 pixels inside the area, so any growth beyond 10 pixels would
  // cross it unless the window moves.
  form.move(Area.right() - form.frameGeometry().width() - 10, Area.top() + 40);
  const int narrow = form.width();
  // A note of over 120 characters widens the window; the wait fails if it never grew, which would
  // make the edge checks meaningless.
  form.HostServices().StatusNote(StatusTopic::InterfacePort, std::string(120, 'x') + " a long note");
  ASSERT_TRUE(test::WaitProcessing([&] { return form.width() > narrow; })) << form.width();
  EXPECT_LE(form.frameGeometry().right(), Area.right());
  EXPECT_GE(form.frameGeometry().left(), Area.left());
}

TEST_F(PlacedWindows, SavedPlacesOnTheScreenAreKept) {
  Write("Left=20\nTop=30\n[Console]\nLeft=40\nTop=50\nWidth=400\nHeight=200\n");
  THpilForm form(Folder.File("hpil-server"));
  // Places inside the area are used as written, and so is the console's size.
  EXPECT_EQ(form.pos(), QPoint(20, 30));
  EXPECT_EQ(form.ConsoleWindow()->pos(), QPoint(40, 50));
  EXPECT_EQ(form.ConsoleWindow()->size(), QSize(400, 200));
}

TEST_F(PlacedWindows, PrinterWindowOffTheScreenOrTallerThanItFits) {
  SettingsFile settings(Folder.File("s.ini"));
  // The printer window reads this separate settings object: a left edge 1000 past the area and a
  // height three times the area's.
  ASSERT_TRUE(settings.WriteInteger("Helios", "Left", Area.right() + 1000));
  ASSERT_TRUE(settings.WriteInteger("Helios", "Top", 0));
  ASSERT_TRUE(settings.WriteInteger("Helios", "Height", Area.height() * 3));
  {
    THeliosForm form(settings);
    // The width stays fixed, so only the height is cut to fit.
    EXPECT_EQ(form.width(), THeliosForm::ClientWidth) << "only the height can change";
    EXPECT_LE(form.height(), Area.height() - TitleAllowance);
    EXPECT_TRUE(OnScreen(form)) << form.x() << "," << form.y();
  }
  ASSERT_TRUE(settings.WriteInteger("Helios", "Left", 10));
  ASSERT_TRUE(settings.WriteInteger("Helios", "Top", 20));
  ASSERT_TRUE(settings.WriteInteger("Helios", "Height", 300));
  // Built again after the first window is gone from the inner scope, it reads the rewritten
  // values, which fit and are kept.
  THeliosForm form(settings);
  EXPECT_EQ(form.pos(), QPoint(10, 20));
  EXPECT_EQ(form.height(), 300);
}

}  // namespace
}  // namespace hpil
