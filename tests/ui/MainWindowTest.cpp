// The main window hosting start-up, shutdown, restart and the frame monitor.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/SettingsFile.h"
#include "devices/SerialUnit.h"
#include "support/LinkHarness.h"
#include "support/TestController.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;

// Waits for a condition while the window thread keeps handling events (the
// loop thread's monitor calls need it).
bool WaitProcessing(const std::function<bool()>& condition, int milliseconds = 5000) {
  return test::WaitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
  }, milliseconds);
}

QStringList Items(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

class MainWindow : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  // With an empty tape image beside them, so that the drive opens without a message box.
  void WriteSettings(const std::string& text) {
    Folder.Write("hpil-server.ini", text);
    Folder.Write("TAPE.LIF", "");
  }
  std::string ProgramFile() const { return Folder.File("hpil-server"); }
};

TEST_F(MainWindow, MonitorListsCommandFramesOnlyWhileTicked) {
  WriteSettings("[Interface]\nPort=PTY\n");
  THpilForm form(ProgramFile());
  ASSERT_FALSE(form.TheLink().PeerPath().empty());
  EXPECT_NE(form.StatusText().toStdString().find(form.TheLink().PeerPath()), std::string::npos);
  test::TestController ctl(form.TheLink().PeerPath());

  ASSERT_TRUE(ctl.SendExpectingSilence(LAD + 2));  // monitor off: not listed
  form.MonitorCheckBox()->click();
  EXPECT_TRUE(form.Loop().MonitorEnabled);
  ctl.Send(LAD + 1);
  ctl.Send(0x041);
  ctl.Send(UNL);
  ASSERT_TRUE(WaitProcessing([&] { return form.Monitor()->count() == 2; }));
  EXPECT_EQ(Items(form.Monitor()), (QStringList{"421", "43F"}));
  EXPECT_EQ(form.Monitor()->currentRow(), 1);
  form.MonitorMark(0x123);
  form.MonitorHex(0x041);
  EXPECT_EQ(Items(form.Monitor()), (QStringList{"421", "43F", "*123", "041"}));
  EXPECT_EQ(form.Monitor()->currentRow(), 3);
}

TEST_F(MainWindow, RestartKeepsSettingsEmptiesMonitorAndServesAgain) {
  WriteSettings("[Interface]\nPort=PTY\n[SerialDevice]\nPort=COM4\nBaudRate=1200\n");
  THpilForm form(ProgramFile());
  form.MonitorCheckBox()->click();
  form.MonitorMark(0x100);
  auto* serial = form.TheLink().SerialDevice();
  ASSERT_NE(serial, nullptr);
  SerialDeviceSettings line = serial->Line();
  line.Parity = 2;  // as chosen in the window
  serial->SetLine(line);
  const std::string firstPeer = form.TheLink().PeerPath();
  {
    // A loop thread blocked in a monitor call must not stall the restart.
    test::TestController ctl(firstPeer);
    ctl.Send(LAD + 1);
    form.RestartButton()->click();
  }
  EXPECT_EQ(form.Monitor()->count(), 0);
  EXPECT_TRUE(form.Loop().MonitorEnabled) << "the check box survives a restart";
  EXPECT_EQ(form.TheLink().Serial.Port, "COM4");
  EXPECT_EQ(form.TheLink().Serial.BaudRate, 1200);
  EXPECT_EQ(form.TheLink().Serial.Parity, 2);
  form.MonitorCheckBox()->click();  // this thread is about to block on the line
  test::TestController ctl(form.TheLink().PeerPath());
  EXPECT_EQ(ctl.Transact(SAI), (std::vector<Frame>{0x0FF, ETO}));
}

TEST_F(MainWindow, PortThatCannotBeOpenedLeavesTheWindowUsable) {
  WriteSettings("[Interface]\nPort=/nonexistent/port\n");
  // The message box is modal: read and close it as soon as it shows.
  QTimer closer;
  QStringList seen;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->inherits("QMessageBox") && w->isVisible()) {
        seen << w->findChild<QLabel*>("qt_msgbox_label")->text();
        w->close();
      }
    }
  });
  closer.start(5);
  THpilForm form(ProgramFile());
  closer.stop();
  EXPECT_EQ(seen, QStringList{"Cannot open port /nonexistent/port."});
  EXPECT_TRUE(form.TheLink().Started());
  EXPECT_TRUE(form.RestartButton()->isEnabled());
}

TEST_F(MainWindow, EscClosesAndTheShutdownWritesTheSettings) {
  WriteSettings("[Interface]\nPort=PTY\nIdle=0\n");
  {
    THpilForm form(ProgramFile());
    form.show();
    form.move(33, 44);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  }
  SettingsFile settings(Folder.File("hpil-server.ini"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "PTY");
  EXPECT_EQ(settings.ReadText("Interface", "Idle", ""), "0");
  EXPECT_FALSE(settings.ReadText("Interface", "Left", "").empty());
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), Folder.File("TAPE.LIF"));
}

// The real program: SIGTERM closes the window as Esc would, with the
// settings written and exit code 0.
TEST_F(MainWindow, ProgramShutsDownCleanlyOnSigterm) {
  const std::string program = Folder.File("hpil-server");
  std::filesystem::copy_file(HPIL_SERVER_BINARY, program);
  WriteSettings("[Interface]\nPort=PTY\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ready when its pseudo-terminal link appears and answers.
  ASSERT_TRUE(test::WaitFor([&] { return access(Folder.File("hpil-server.pty").c_str(), F_OK) == 0; }, 20000));
  {
    test::TestController ctl(Folder.File("hpil-server.pty"));
    EXPECT_EQ(ctl.Transact(SDI), test::TextFrames("NONE\r\n", ETO));
  }
  kill(child, SIGTERM);
  int status = -1;
  ASSERT_TRUE(test::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  SettingsFile settings(Folder.File("hpil-server.ini"));
  for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
           {"Interface", "Left"}, {"Interface", "Top"}, {"Interface", "Port"},
           {"TapeDevice", "FileName"}, {"ParallelDevice", "Port"}, {"SerialDevice", "Port"},
           {"SerialDevice", "BaudRate"}, {"SerialDevice", "Parity"}, {"SerialDevice", "ByteSize"},
           {"SerialDevice", "StopBits"}})
    EXPECT_NE(settings.ReadText(section, key, "<missing>"), "<missing>") << section << "/" << key;
  EXPECT_EQ(settings.ReadText("Interface", "Idle", "<missing>"), "<missing>");
  EXPECT_EQ(settings.ReadText("Interface", "Baud", "<missing>"), "<missing>");
  EXPECT_NE(access(Folder.File("hpil-server.pty").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace hpil
