// What the windows remember between runs: the frame monitor's tick and its
// names, the console window's place and size, and the folder the paper was
// last saved to; and the names the monitor shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "support/LinkHarness.h"
#include "ui/ConsoleWidget.h"
#include "ui/FrameMonitorView.h"
#include "ui/HeliosForm.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

// The view is built on its own, with no form or settings, so only its own state decides the text.
// The fixed size of 472 by 228 lets VisibleColumns be compared before and after names are switched
// on.
TEST(FrameMonitorNames, ShowNamesListsEachFrameWithItsName) {
  FrameMonitorView view;
  view.resize(472, 228);
  view.AddFrame(0x421);
  view.AddFrame(0x561);
  // AddMark gives the third item. In name mode its text starts with a star, so a mark is told
  // apart from a plain frame in the same list.
  view.AddMark(0x123);
  EXPECT_EQ(view.ItemText(0), "421") << "plain hexadecimal by default";
  EXPECT_EQ(view.VisibleColumns(), FrameMonitorView::Columns);
  // Switching names on rewrites the items already listed, not only later ones: the three checks
  // below read entries added before the switch.
  view.SetShowNames(true);
  EXPECT_EQ(view.ItemText(0), "421 LAD 1");
  EXPECT_EQ(view.ItemText(1), "561 SST");
  EXPECT_EQ(view.ItemText(2), "*123 DSR 23");
  EXPECT_LT(view.VisibleColumns(), FrameMonitorView::Columns) << "wider columns for the names";
  EXPECT_GE(view.VisibleColumns(), 1);
  // Switching off gives back plain hexadecimal, so the names belong to the view's display and not
  // to the stored frames.
  view.SetShowNames(false);
  EXPECT_EQ(view.ItemText(0), "421");
}

// Each test gets a fresh scratch folder. SetUp chooses the pseudo-terminal port and an empty tape
// image, and every Open builds a new form from the same base path, so a second Open reads what the
// first one saved.
class Remembered : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  void SetUp() override {
    Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
    Folder.Write("TAPE.LIF", "");
  }
  // The form is given the base path without an extension, and its settings land in hpil-server.ini
  // beside it, as the read after the first form's scope shows.
  std::unique_ptr<THpilForm> Open() { return std::make_unique<THpilForm>(Folder.File("hpil-server")); }
};

TEST_F(Remembered, MonitorTickNamesAndConsolePlaceComeBack) {
  {
    auto form = Open();
    EXPECT_FALSE(form->MonitorCheckBox()->isChecked()) << "not ticked at the first start";
    EXPECT_FALSE(form->Monitor()->ShowNames());
    form->MonitorCheckBox()->click();
    form->Monitor()->SetShowNames(true);
    ConsoleWidget* console = form->ConsoleWindow();
    console->show();
    console->move(30, 40);
    console->resize(500, 250);
  }
  // The default of -1 makes a missing key fail the check. The tick and the name switch must both
  // be stored as 1, and the console's width as the 500 from the resize.
  SettingsFile settings(Folder.File("hpil-server.ini"));
  EXPECT_EQ(settings.ReadInteger("Interface", "Monitor", -1), 1);
  EXPECT_EQ(settings.ReadInteger("Interface", "MonitorNames", -1), 1);
  EXPECT_EQ(settings.ReadInteger("Console", "Width", -1), 500);

  auto form = Open();
  EXPECT_TRUE(form->MonitorCheckBox()->isChecked());
  // The restored tick must reach the loop as well as the checkbox, or frames would not be listed
  // until the user clicked it again.
  EXPECT_TRUE(form->Loop().MonitorEnabled()) << "the loop lists frames at once";
  EXPECT_TRUE(form->Monitor()->ShowNames());
  // Frame 0x421 is fed through the form after start-up, so the restored name mode is checked on a
  // frame listed by the new form.
  form->MonitorHex(0x421);
  EXPECT_EQ(form->Monitor()->ItemText(0), "421 LAD 1");
  EXPECT_EQ(form->ConsoleWindow()->pos(), QPoint(30, 40));
  EXPECT_EQ(form->ConsoleWindow()->size(), QSize(500, 250));

  // A restart keeps all of it.
  form->RestartButtonClick();
  EXPECT_TRUE(form->MonitorCheckBox()->isChecked());
  EXPECT_TRUE(form->Monitor()->ShowNames());
}

// The console's type follows its window. Half the design size must give a smaller font, and going
// back to the design size must give exactly the first pixel size, with no drift.
TEST_F(Remembered, ConsoleTypeFollowsTheWindowSize) {
  auto form = Open();
  ConsoleWidget* console = form->ConsoleWindow();
  console->show();
  // The window is exposed before the first font size is read, so that size belongs to a shown,
  // laid-out window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(console));
  const int design = console->FontPixelSize();
  console->resize(console->DesignSize() / 2);
  EXPECT_LT(console->FontPixelSize(), design) << "all 80 x 25 cells stay in view";
  console->resize(console->DesignSize());
  EXPECT_EQ(console->FontPixelSize(), design);
}

// Answers the save dialog with a file in a folder of the test's own.
class SaveAnswer : public Host {
 public:
  std::string Answer;
  std::vector<FileDialogRequest> Asked;
  // Each request is recorded before it is answered, so a test can check the offered name even when
  // the answer is a cancel. An empty Answer returns nullopt, as a cancelled dialog would.
  std::optional<SaveFileChoice> AskSaveFileName(const FileDialogRequest& request) override {
    Asked.push_back(request);
    if (Answer.empty()) return std::nullopt;
    return SaveFileChoice{Answer, 0};
  }
};

// The form gets its own s.ini and a DataFolder, so the first name it offers lies in the data
// folder. After one save into prints, a second form offers a name in prints instead.
TEST_F(Remembered, PaperSaveOffersANameInTheDataFolderThenInTheLastFolderUsed) {
  SettingsFile settings(Folder.File("s.ini"));
  SaveAnswer desktop;
  HeliosFormServices services;
  services.Desktop = &desktop;
  services.DataFolder = Folder.Path();
  // The offered name is printout-, eight digits, a dash, six digits and .bmp. Only this shape is
  // checked, never the digits.
  const QString pattern = QStringLiteral("printout-\\d{8}-\\d{6}\\.bmp");
  {
    THeliosForm form(settings, services);
    const QFileInfo offered(form.OfferedImageFile());
    // Folder.Path ends with a slash and absolutePath does not, hence the appended slash.
    EXPECT_EQ(offered.absolutePath().toStdString() + "/", Folder.Path());
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(offered.fileName()).hasMatch())
        << offered.fileName().toStdString();
    std::filesystem::create_directories(Folder.File("prints"));
    desktop.Answer = Folder.File("prints/first.bmp");
    form.PrinterPaperSave();
    ASSERT_EQ(desktop.Asked.size(), 1u);
    EXPECT_EQ(desktop.Asked[0].InitialName, offered.filePath().toStdString());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(desktop.Answer)));
    // Straight after a save, the form offers the exact file just saved, not a freshly stamped
    // name.
    EXPECT_EQ(form.OfferedImageFile().toStdString(), desktop.Answer) << "then the last name";
  }
  // The first form is gone here, so the folder must have been stored by the save or when the form
  // was destroyed.
  EXPECT_EQ(settings.ReadText("Helios", "ImageFolder", ""), Folder.File("prints"));
  THeliosForm form(settings, services);
  const QFileInfo offered(form.OfferedImageFile());
  EXPECT_EQ(offered.absolutePath().toStdString(), Folder.File("prints")) << "the folder is remembered";
  EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(offered.fileName()).hasMatch());
}

}  // namespace
}  // namespace hpil
