// The main window hosting start-up, shutdown, restart and the frame monitor.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QClipboard>
#include <QComboBox>
#include <filesystem>

#include "core/SettingsFile.h"
#include "devices/SerialUnit.h"
#include "support/FileSizeLimit.h"
#include "support/WaitProcessing.h"
#include "support/LinkHarness.h"
#include "support/SavedKeys.h"
#include "support/ProgramFolderTest.h"
#include "support/TestController.h"
#include "ui/FrameMonitorView.h"
#include "ui/HpilForm.h"
#include "ui/StatusPartsBar.h"

namespace hpil {
namespace {

using namespace frames;

// Waits for a condition while the window thread keeps handling events (the
// loop thread's monitor calls need it).
using test::WaitProcessing;

QStringList Items(FrameMonitorView* list) {
  QStringList items;
  for (int i = 0; i < list->Count(); ++i) items << list->ItemText(i);
  return items;
}

// Closes every message box that shows, returning their texts.
QStringList CloseMessageBoxes() {
  QStringList seen;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QMessageBox") && w->isVisible()) {
      seen << w->findChild<QLabel*>("qt_msgbox_label")->text();
      w->close();
    }
  }
  return seen;
}

class MainWindow : public test::ProgramFolderTest {};

TEST_F(MainWindow, MonitorListsCommandFramesOnlyWhileTicked) {
  WriteSettings("[Interface]\nPort=PTY\n");
  THpilForm form(ProgramFile());
  ASSERT_FALSE(form.TheLink().PeerPath().empty());
  EXPECT_NE(form.StatusText().toStdString().find(form.TheLink().PeerPath()), std::string::npos);
  test::TestController ctl(form.TheLink().PeerPath());

  ASSERT_TRUE(ctl.SendExpectingSilence(LAD + 2));  // monitor off: not listed
  form.MonitorCheckBox()->click();
  EXPECT_TRUE(form.Loop().MonitorEnabled());
  ctl.Send(LAD + 1);
  ctl.Send(0x041);
  ctl.Send(UNL);
  ASSERT_TRUE(WaitProcessing([&] { return form.Monitor()->Count() == 2; }));
  EXPECT_EQ(Items(form.Monitor()), (QStringList{"421", "43F"}));
  EXPECT_EQ(form.Monitor()->CurrentRow(), 1);
  form.MonitorMark(0x123);
  form.MonitorHex(0x041);
  EXPECT_EQ(Items(form.Monitor()), (QStringList{"421", "43F", "*123", "041"}));
  EXPECT_EQ(form.Monitor()->CurrentRow(), 3);
}

TEST_F(MainWindow, MonitorFlowsDownThenAcrossSelectsTheNewestAndClearsOnDoubleClick) {
  WriteSettings("[Interface]\nPort=PTY\n");
  THpilForm form(ProgramFile());
  form.show();
  FrameMonitorView* monitor = form.Monitor();
  const int rows = monitor->RowsPerColumn();
  ASSERT_GT(rows, 5);
  for (int i = 0; i < rows * 15; ++i) form.MonitorFrame(static_cast<Frame>(0x400 + (i & 0xFF)));
  EXPECT_EQ(monitor->Count(), rows * 15);
  EXPECT_EQ(monitor->CurrentRow(), rows * 15 - 1);
  // Fifteen columns in a twelve-column list: scrolled sideways to the newest.
  EXPECT_EQ(monitor->FirstVisibleColumn(), 3);
  const int columnWidth = monitor->viewport()->width() / FrameMonitorView::Columns;
  const int height = monitor->ItemHeight();
  EXPECT_EQ(monitor->RowAt(QPoint(2, 2)), 3 * rows) << "first visible column, top row";
  EXPECT_EQ(monitor->RowAt(QPoint(columnWidth + 2, height + 2)), 4 * rows + 1) << "down, then across";

  // A click picks an item; a data frame adds nothing but selects the newest again.
  QTest::mouseClick(monitor->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(monitor->CurrentRow(), 3 * rows);
  form.MonitorFrame(0x041);
  EXPECT_EQ(monitor->Count(), rows * 15);
  EXPECT_EQ(monitor->CurrentRow(), rows * 15 - 1);

  // A double-click on the part that holds no item clears the list too.
  form.MonitorDblClick();
  form.MonitorHex(0x421);
  ASSERT_EQ(monitor->Count(), 1);
  const QPoint empty(monitor->viewport()->width() - 5, monitor->viewport()->height() - 5);
  ASSERT_EQ(monitor->RowAt(empty), -1);
  QTest::mouseDClick(monitor->viewport(), Qt::LeftButton, {}, empty);
  EXPECT_EQ(monitor->Count(), 0);
  form.MonitorFrame(0x041);  // nothing to select in an empty list
  EXPECT_EQ(monitor->CurrentRow(), -1);
}

TEST_F(MainWindow, MonitorTraceIsSavedWithMnemonics) {
  WriteSettings("[Interface]\nPort=PTY\n");
  THpilForm form(ProgramFile());
  form.MonitorFrame(0x421);
  form.MonitorFrame(0x041);
  form.MonitorMark(0x123);
  form.MonitorHex(0x540);
  form.AskTraceFileName = [&] { return std::optional<std::string>(Folder.File("trace.txt")); };
  form.MonitorSaveAs();
  EXPECT_EQ(Folder.Read("trace.txt"), "421  LAD 1\n*123 DSR 23\n540  ETO\n");
  form.MonitorCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("421  LAD 1\n*123 DSR 23\n540  ETO\n"));

  // Cancelled: nothing written. Unwritable: said so, and the list stays.
  form.AskTraceFileName = [] { return std::optional<std::string>(); };
  form.MonitorSaveAs();
  QStringList seen;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] { seen << CloseMessageBoxes(); });
  closer.start(5);
  EXPECT_FALSE(form.SaveMonitorTrace(Folder.File("no/such/folder/trace.txt")));
  EXPECT_EQ(seen, QStringList{QString::fromStdString("Unable to write to " + Folder.File("no/such/folder/trace.txt"))});
  EXPECT_EQ(form.Monitor()->Count(), 3);

  // A save that breaks off (a full disk) leaves the older trace as it was.
  Folder.Write("trace.txt", "an older trace\n");
  seen.clear();
  {
    test::FileSizeLimit full(8);
    EXPECT_FALSE(form.SaveMonitorTrace(Folder.File("trace.txt")));
  }
  closer.stop();
  EXPECT_EQ(seen, QStringList{QString::fromStdString("Unable to write to " + Folder.File("trace.txt"))});
  EXPECT_EQ(Folder.Read("trace.txt"), "an older trace\n");
  EXPECT_FALSE(std::filesystem::exists(Folder.File("trace.txt.tmp")));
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
  form.ParallelPortComboBox()->SelectName("LPT3");
  form.ParallelPortComboBoxChange();
  const std::string firstPeer = form.TheLink().PeerPath();
  // The emulator's line stays open across the restart.
  test::TestController ctl(firstPeer);
  // A loop thread blocked in a monitor call must not stall the restart.
  ctl.Send(LAD + 1);
  form.RestartButton()->click();
  EXPECT_EQ(form.TheLink().PeerPath(), firstPeer);
  EXPECT_EQ(form.InterfacePortComboBox()->currentText(), "PTY");
  EXPECT_EQ(form.SerialPortComboBox()->currentText(), "COM4");
  EXPECT_EQ(form.BaudRateComboBox()->currentText(), "1200");
  EXPECT_EQ(form.ParityComboBox()->currentText(), "EVEN");
  EXPECT_EQ(form.ParallelPortComboBox()->currentText(), "LPT3");
  EXPECT_EQ(form.Monitor()->Count(), 0);
  EXPECT_TRUE(form.Loop().MonitorEnabled()) << "the check box survives a restart";
  EXPECT_EQ(form.TheLink().SerialLine().Port, "COM4");
  EXPECT_EQ(form.TheLink().SerialLine().BaudRate, 1200);
  EXPECT_EQ(form.TheLink().SerialLine().Parity, 2);
  form.MonitorCheckBox()->click();  // this thread is about to block on the line
  EXPECT_EQ(ctl.Transact(SAI), (std::vector<Frame>{0x0FF, ETO}));
}

TEST_F(MainWindow, PortThatCannotBeOpenedLeavesTheWindowUsable) {
  WriteSettings("[Interface]\nPort=/nonexistent/port\n");
  // The message box is modal: read and close it as soon as it shows.
  QTimer closer;
  QStringList seen;
  QObject::connect(&closer, &QTimer::timeout, [&] { seen << CloseMessageBoxes(); });
  closer.start(5);
  THpilForm form(ProgramFile());
  closer.stop();
  const QString told = "Cannot open port /nonexistent/port: no such device";
  EXPECT_EQ(seen, QStringList{told});
  EXPECT_TRUE(form.TheLink().Started());
  EXPECT_TRUE(form.RestartButton()->isEnabled());
  // The status bar does not pretend the port is open, and says what the box said.
  EXPECT_TRUE(form.StatusText().startsWith(told)) << form.StatusText().toStdString();
  EXPECT_TRUE(form.StatusBarParts()->Label(THpilForm::LinePart)->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Another port chosen: the status says when it takes effect.
  form.InterfacePortComboBox()->SelectName("PTY");
  form.InterfacePortComboBoxChange();
  EXPECT_TRUE(form.StatusText().contains("PTY is used after Restart")) << form.StatusText().toStdString();
  form.RestartButton()->click();
  EXPECT_TRUE(form.StatusText().startsWith("Emulator line: /dev/pts/")) << form.StatusText().toStdString();

  // While the box of a restart is up, the status bar already says what the box says.
  form.TheLink().ChooseInterfacePort("/nonexistent/port");
  QStringList statusWhileUp;
  QObject::disconnect(&closer, nullptr, nullptr, nullptr);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    const QString status = form.StatusText();
    if (!CloseMessageBoxes().isEmpty()) statusWhileUp << status;
  });
  closer.start(5);
  form.RestartButton()->click();
  closer.stop();
  ASSERT_EQ(statusWhileUp.size(), 1);
  EXPECT_TRUE(statusWhileUp[0].startsWith(told)) << statusWhileUp[0].toStdString();
}

TEST_F(MainWindow, EscClosesAndTheShutdownWritesTheSettings) {
  WriteSettings("[Interface]\nPort=PTY\nIdle=0\n");
  {
    THpilForm form(ProgramFile());
    form.show();
    form.move(33, 44);
    // Esc closes from any control, a selector included.
    QTest::keyClick(form.InterfacePortComboBox(), Qt::Key_Escape);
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
  EXPECT_EQ(test::MissingSavedKeys(settings), std::vector<std::string>{});
  EXPECT_EQ(settings.ReadText("Interface", "Idle", "<missing>"), "<missing>");
  EXPECT_EQ(settings.ReadText("Interface", "Baud", "<missing>"), "<missing>");
  EXPECT_NE(access(Folder.File("hpil-server.pty").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace hpil
