// The main window: hosts the start-up and shutdown of the link; the port,
// line and tape file selectors; the frame monitor; the send box, SR&Q, the
// thermal printer button, Restart and the status bar.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>

#include "app/FileLocations.h"
#include "core/Frame.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "link/LinkUnit.h"
#include "ui/PortComboBox.h"
#include "ui/QtHost.h"
#include "ui/QtPagePrintJob.h"
#include "ui/QtPrintJob.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hpil {

class ConsoleWidget;
class FrameMonitorView;
class StatusPartsBar;
struct StatusPart;
class QtHeliosWindow;
class TapeFileBox;
class TcpLoopDialog;
class XHeliosDevice;

class THpilForm : public QMainWindow {
  Q_OBJECT
 public:
  // The layout as designed at 96 dots per inch; it widens where a caption
  // needs more room with this platform's fonts.
  static constexpr int DesignClientWidth = 472;
  static constexpr int DesignClientHeight = 373;

  // Settings and data files beside programFile, as a copy in its own folder
  // runs; discovery lists the host's serial devices (the real /dev when empty).
  explicit THpilForm(const std::string& programFile, QWidget* parent = nullptr,
                     PortDiscovery discovery = {});
  // Settings and data files where files says; portOverride (when not empty)
  // is the interface port for this run, not written back.
  // tcpOverride: the virtual loop's values for this run (the command line).
  THpilForm(const FileLocations& files, const std::string& portOverride, QWidget* parent = nullptr,
            PortDiscovery discovery = {}, const TcpLoopOverride& tcpOverride = {});
  ~THpilForm() override;

  void FormCreate(QObject* sender);
  void FormDestroy(QObject* sender);
  void InterfacePortComboBoxChange();
  void SerialPortComboBoxChange();
  void ParallelPortComboBoxChange();
  void FileNameClick();
  // Puts another image in the drive: the box shows it, the settings keep
  // it, the drive reopens (a failure is shown by the drive).
  void MountTape(const std::string& fileName);
  void RestartButtonClick();
  // The virtual loop's settings dialog (opened when "TCP" is chosen, and from
  // the status bar); not modal to the program: the window goes on. Its values
  // take effect at Restart.
  void ShowTcpDialog();
  TcpLoopDialog* TcpDialog() const;
  // The status bar part that says what the virtual loop does; hidden while
  // the link serves a serial line. A click on it opens the dialog.
  QLabel* VirtualLoopLabel() const { return VirtualLoopLabel_; }
  void MonitorCheckBoxClick();
  void MonitorDblClick();
  // The typed line and CR LF go to the display device; Enter does the same.
  void SendClick();
  void SendEditKeyPress(char key);
  void SendSrqClick();
  void HeliosButtonClick();

  // Frame monitor messages, on the window thread.
  void MonitorFrame(Frame frame);
  void MonitorHex(Frame frame);
  void MonitorMark(Frame frame);
  // Any thread: the frame is shown by the window thread soon after, in order.
  // The loop thread does not wait for the window, so the monitor keeps up.
  void PostMonitorFrame(Frame frame);
  // Window thread: shows the frames posted so far.
  void DrainMonitor();
  // The monitor's context menu: the trace to the clipboard, or to a text file.
  void MonitorCopy();
  void MonitorSaveAs();
  // Writes the trace; false (and the message shown) when the file cannot be written.
  bool SaveMonitorTrace(const std::string& fileName);
  // Asks for the trace's file name; tests replace it.
  std::function<std::optional<std::string>()> AskTraceFileName;

  Link& TheLink() { return *Link_; }
  LoopCore& Loop() { return Loop_; }
  QtHost& HostServices() { return Host_; }
  XHeliosDevice* HeliosDevice() const;
  QtHeliosWindow& HeliosWindow() const { return *HeliosWindow_; }
  ConsoleWidget* ConsoleWindow() const { return Console_.get(); }
  // The status bar's parts, their whole texts joined.
  QString StatusText() const;
  StatusPartsBar* StatusBarParts() const { return StatusBar_; }
  // Shows StatusParts() in the status bar; the window grows wider when the
  // parts need it (up to the screen's width).
  void ShowStatus();
  // The status bar part that shows the emulator's pseudo-terminal, and the
  // one that names the data folder.
  static constexpr const char* LinePart = "line";
  static constexpr const char* FolderPart = "folder";

  // Controls, named as designed.
  QLabel* InterfacePortLabel() const { return InterfacePortLabel_; }
  PortComboBox* InterfacePortComboBox() const { return InterfacePortComboBox_; }
  PortComboBox* ParallelPortComboBox() const { return ParallelPortComboBox_; }
  PortComboBox* SerialPortComboBox() const { return SerialPortComboBox_; }
  // The cassette drive's image file, read-only; "..." chooses another.
  QLineEdit* TapeFileEdit() const { return TapeFileEdit_; }
  // The tape file box's menu ("Contents…", "New Blank Tape…") and its notice.
  TapeFileBox* TapeBox() const { return TapeBox_; }
  QPushButton* FileNameButton() const { return FileNameButton_; }
  QComboBox* BaudRateComboBox() const { return BaudRateComboBox_; }
  QComboBox* ParityComboBox() const { return ParityComboBox_; }
  QComboBox* ByteSizeComboBox() const { return ByteSizeComboBox_; }
  QComboBox* StopBitsComboBox() const { return StopBitsComboBox_; }
  QPushButton* HeliosButton() const { return HeliosButton_; }
  QPushButton* RestartButton() const { return RestartButton_; }
  QCheckBox* MonitorCheckBox() const { return MonitorCheckBox_; }
  FrameMonitorView* Monitor() const { return Monitor_; }
  QPushButton* SendButton() const { return SendButton_; }
  QLineEdit* SendEdit() const { return SendEdit_; }
  QPushButton* SendSrqButton() const { return SendSrqButton_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // HpilFormLayout.cpp
  void BuildControls();
  void BuildSelectors(QWidget* client);
  void BuildSendControls(QWidget* client);
  void PlaceControls();
  void ConnectHandlers();

  // The main window and the console at their saved places, where those are
  // on a screen now.
  void PlaceWindow();
  void PlaceConsole();
  // The window's own keys: the monitor's tick and names, the console's place.
  void ReadWindowSettings();
  void WriteWindowSettings();
  void ShowSelections();
  // The tape file box shows the end of a long path.
  void ShowTapeFile(const std::string& fileName);
  // The status bar's parts, composed in this one place.
  std::vector<StatusPart> StatusParts() const;
  void SelectLastMonitorItem();

  FileLocations Files_;
  PortDiscovery Discovery_;
  QtHost Host_;
  QtPrintJobFactory PrintJobs_{Host_};
  QtPagePrintJobFactory PageJobs_;  // the thermal printer window's Start
  LoopCore Loop_;
  SettingsFile Settings_;
  std::unique_ptr<ConsoleWidget> Console_;  // outlives the link that writes to it
  // Outlives the link, whose shutdown closes the printer window through it.
  std::unique_ptr<QtHeliosWindow> HeliosWindow_;
  std::unique_ptr<Link> Link_;
  QLabel* InterfacePortLabel_ = nullptr;
  QLabel* ParallelPortLabel_ = nullptr;
  QLabel* SerialPortLabel_ = nullptr;
  QLabel* TapeLabel_ = nullptr;
  PortComboBox* InterfacePortComboBox_ = nullptr;
  PortComboBox* ParallelPortComboBox_ = nullptr;
  PortComboBox* SerialPortComboBox_ = nullptr;
  QLineEdit* TapeFileEdit_ = nullptr;
  QPushButton* FileNameButton_ = nullptr;
  QComboBox* BaudRateComboBox_ = nullptr;
  QComboBox* ParityComboBox_ = nullptr;
  QComboBox* ByteSizeComboBox_ = nullptr;
  QComboBox* StopBitsComboBox_ = nullptr;
  QPushButton* HeliosButton_ = nullptr;
  QPushButton* RestartButton_ = nullptr;
  QCheckBox* MonitorCheckBox_ = nullptr;
  FrameMonitorView* Monitor_ = nullptr;
  QPushButton* SendButton_ = nullptr;
  QLineEdit* SendEdit_ = nullptr;
  QPushButton* SendSrqButton_ = nullptr;
  StatusPartsBar* StatusBar_ = nullptr;
  int StatusClientWidth_ = 0;  // the width the status bar's parts need
  QLabel* VirtualLoopLabel_ = nullptr;
  QPointer<TcpLoopDialog> TcpDialog_;
  TapeFileBox* TapeBox_ = nullptr;
  bool FirstShown_ = false;
  std::mutex MonitorLock_;
  std::vector<Frame> MonitorPending_;  // posted, not yet shown
  bool MonitorDrainPosted_ = false;
};

}  // namespace hpil
