// Choosing "TCP" in the main window: the virtual loop's dialog, its values
// in the settings file, and the status bar part that says what the loop does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "host/TcpSocket.h"
#include "support/WaitProcessing.h"
#include "support/LinkHarness.h"
#include "support/TcpTestController.h"
#include "ui/HpilForm.h"
#include "ui/TcpLoopDialog.h"

namespace hpil {
namespace {

using test::WaitProcessing;

TEST(VirtualLoopWindow, ChoosingTcpOpensTheDialogAndItsValuesReachTheSettingsFile) {
  test::ScratchFolder folder;
  folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
  folder.Write("TAPE.LIF", "");
  test::TcpTestController ctl;
  {
    THpilForm form(folder.File("hpil-server"));
    PortComboBox* box = form.InterfacePortComboBox();
    const int at = box->findText(QStringLiteral("TCP"));
    ASSERT_GE(at, 0);
    box->setCurrentIndex(at);
    emit box->activated(at);
    TcpLoopDialog* dialog = form.TcpDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->InPortBox()->value(), 60001);
    EXPECT_EQ(dialog->OutHostEdit()->text(), QStringLiteral("localhost"));
    EXPECT_EQ(dialog->OutPortBox()->value(), 60000);
    // A free port of our own for the in side, the test controller for the out side.
    ListenResult probe = ListenTcp("", 0);
    const int inPort = probe.Port;
    probe.Sockets.clear();
    dialog->InPortBox()->setValue(inPort);
    dialog->OutHostEdit()->setText(QStringLiteral(" [::1] "));
    dialog->OutPortBox()->setValue(ctl.ListenPort() == 0 ? 1 : ctl.ListenPort());
    dialog->accept();
    EXPECT_TRUE(form.StatusText().contains(QStringLiteral("TCP is used after Restart")))
        << form.StatusText().toStdString();

    form.RestartButtonClick();
    const QString expected = QStringLiteral("Virtual loop: in :%1 listening, out [::1]:%2").arg(inPort).arg(ctl.ListenPort());
    EXPECT_TRUE(WaitProcessing([&] { return form.VirtualLoopLabel()->text().contains(expected); }))
        << form.VirtualLoopLabel()->text().toStdString();
    EXPECT_TRUE(form.VirtualLoopLabel()->isVisibleTo(&form));
  }
  SettingsFile settings(folder.File("hpil-server.ini"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "TCP");
  EXPECT_EQ(settings.ReadText("Interface", "TcpOutHost", ""), "::1");
  EXPECT_EQ(settings.ReadInteger("Interface", "TcpOutPort", 0), ctl.ListenPort());
}

TEST(VirtualLoopWindow, TheStatusPartSaysWhenTheOutSideConnects) {
  test::ScratchFolder folder;
  test::TcpTestController ctl;
  folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\nTcpInPort=0\nTcpOutHost=127.0.0.1\nTcpOutPort=" +
                                      std::to_string(ctl.ListenPort()) + "\n");
  folder.Write("TAPE.LIF", "");
  THpilForm form(folder.File("hpil-server"));
  ASSERT_TRUE(ctl.WaitForServer());
  const QString connected = QStringLiteral("out 127.0.0.1:%1 connected").arg(ctl.ListenPort());
  EXPECT_TRUE(WaitProcessing([&] { return form.VirtualLoopLabel()->text().contains(connected); }))
      << form.VirtualLoopLabel()->text().toStdString();
  // The rest of the status bar does not claim a serial port.
  EXPECT_FALSE(form.StatusText().contains(QStringLiteral("No port open"))) << form.StatusText().toStdString();
  // The part opens the dialog.
  emit form.VirtualLoopLabel()->linkActivated(QStringLiteral("tcp"));
  EXPECT_NE(form.TcpDialog(), nullptr);
}

}  // namespace
}  // namespace hpil
