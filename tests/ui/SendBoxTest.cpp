// The main window's send box hands the typed line to the display device,
// and the console window is the display device's view.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/Frame.h"
#include "host/ConsoleWidget.h"
#include "support/LinkHarness.h"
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
  EXPECT_EQ(edit->geometry(), QRect(69, 333, 332, 21));
  EXPECT_EQ(button->text(), QStringLiteral("&Send"));
  EXPECT_TRUE(button->font().bold());
  EXPECT_EQ(button->geometry(), QRect(0, 333, 70, 21));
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
  ASSERT_TRUE(Controller->SendExpectingSilence(DCL));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->ConsoleWindow()->isVisible(); }, 5000));
  EXPECT_EQ(Form->ConsoleWindow()->windowTitle(), QStringLiteral("Kestrix Console"));
}

}  // namespace
}  // namespace hpil
