// The main window's send box hands the typed line to the display device,
// and the console window is the display device's view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/Frame.h"
#include "support/LinkHarness.h"
#include "ui/ConsoleWidget.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;
using test::TextFrames;

class SendBox : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  std::unique_ptr<THpilForm> Form;
  std::unique_ptr<test::TestController> Controller;

  void SetUp() override {
    Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
    Folder.Write("TAPE.LIF", "");  // the drive opens without a message box
    Form = std::make_unique<THpilForm>(Folder.File("hpil-server"));
    Controller = std::make_unique<test::TestController>(Form->TheLink().PeerPath());
    ASSERT_TRUE(Controller->IsOpen());
  }
  void TearDown() override {
    Form.reset();
    Controller.reset();
  }
};

TEST_F(SendBox, ControlsAsLaidOut) {
  QLineEdit* edit = Form->SendEdit();
  QPushButton* button = Form->SendButton();
  EXPECT_EQ(edit->text(), QStringLiteral("ABCDEF"));
  EXPECT_TRUE(edit->font().bold());
  // Between the two buttons, as designed (wider where the fonts need it).
  EXPECT_EQ(edit->x(), button->geometry().right());
  EXPECT_EQ(edit->geometry().right() + 1, Form->SendSrqButton()->x());
  EXPECT_EQ(Form->SendSrqButton()->text(), QStringLiteral("SR&Q"));
  EXPECT_EQ(button->text(), QStringLiteral("&Send"));
  EXPECT_TRUE(button->font().bold());
  EXPECT_EQ(button->x(), 0);
  EXPECT_GE(button->width(), 70);
}

TEST_F(SendBox, EnterAndSendHandTheLineWithCrLfToTheDisplayDevice) {
  QTest::keyClick(Form->SendEdit(), Qt::Key_Return);
  EXPECT_EQ(Controller->Transact(SDA), TextFrames("ABCDEF\r\n", ETO));
  EXPECT_EQ(Form->SendEdit()->selectedText(), QStringLiteral("ABCDEF")) << "typing replaces it";

  QTest::keyClicks(Form->SendEdit(), QStringLiteral("XY"));
  Form->SendButton()->click();
  EXPECT_EQ(Controller->Transact(SDA), TextFrames("XY\r\n", ETO));
}

TEST_F(SendBox, DeviceClearFromTheControllerShowsTheConsoleWindow) {
  // The clear also asks the file devices for their files: cancel each dialog
  // as it shows, noting its title.
  QStringList dialogs;
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        dialogs << dialog->windowTitle();
        dialog->reject();
      }
    }
  });
  canceller.start(5);
  Controller->Send(DCL);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->ConsoleWindow()->isVisible() && dialogs.size() == 2; }, 5000));
  EXPECT_EQ(dialogs, (QStringList{"Input File?", "Output File?"}));
  EXPECT_EQ(Form->ConsoleWindow()->windowTitle(), QStringLiteral("Kestrix Console"));
}

}  // namespace
}  // namespace hpil
