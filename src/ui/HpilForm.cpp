#include "ui/HpilForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <fstream>

#include "core/InterfaceUnit.h"
#include "devices/DisplayUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "host/PortList.h"
#include "printer/HeliosUnit.h"
#include "ui/ConsoleWidget.h"
#include "ui/FrameMonitorView.h"
#include "ui/QtHeliosWindow.h"
#include "ui/TapeFileBox.h"

namespace hpil {

THpilForm::THpilForm(const std::string& programFile, QWidget* parent, PortDiscovery discovery)
    : THpilForm(FilesBesideProgram(programFile), std::string(), parent, std::move(discovery)) {}

THpilForm::THpilForm(const FileLocations& files, const std::string& portOverride, QWidget* parent,
                     PortDiscovery discovery)
    : QMainWindow(parent),
      Files_(files),
      Discovery_(discovery ? std::move(discovery) : PortDiscovery([] { return DiscoverSerialDevices(); })),
      Loop_(&Host_),
      Settings_(files.SettingsFile) {
  Host_.SetWindow(this);
  Host_.SetMonitorSink([this](Frame frame) { PostMonitorFrame(frame); });
  Host_.SetStatusSink([this] { ShowStatus(); });
  Link_ = std::make_unique<Link>(Loop_, Settings_, files.DataFolder, "hpil-server");
  Link_->SetPeerLinkPath(files.PeerLinkPath);
  Link_->SetPortOverride(portOverride);
  HeliosFormServices helios;
  helios.State = &Link_->Helios;
  helios.Loop = &Loop_;
  helios.PageJobs = &PageJobs_;
  HeliosWindow_ = std::make_unique<QtHeliosWindow>(Host_, Settings_, helios);
  Link_->Services.HeliosWindow = HeliosWindow_.get();
  Link_->Services.PrintJobs = &PrintJobs_;
  Console_ = std::make_unique<ConsoleWidget>();
  Link_->Services.Console = &Console_->Screen();
  AskTraceFileName = [this]() -> std::optional<std::string> {
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save Frame Trace"), QString::fromStdString(Link_->ProgramPath() + "trace.txt"),
        tr("Text Files (*.txt);;All Files (*)"));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
  };
  setWindowTitle(QStringLiteral("HP-IL Server for Kestrix MicroCode Emulator"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  BuildControls();
  TapeBox_ = InstallTapeFileBox(TapeFileEdit_, *Link_, Host_,
                                [this](const std::string& fileName) { MountTape(fileName); });
  connect(TapeBox_, &TapeFileBox::NoticeChanged, this, [this] { ShowStatus(); });
  InterfacePortComboBox_->SetDiscovery(Discovery_);
  SerialPortComboBox_->SetDiscovery(Discovery_);
  // Esc closes the window from any control.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  FormCreate(this);
}

THpilForm::~THpilForm() { FormDestroy(this); }

void THpilForm::PlaceWindow() {
  const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int left = Settings_.ReadInteger("Interface", "Left", (area.width() - width()) / 2);
  const int top = Settings_.ReadInteger("Interface", "Top", (area.height() - height()) / 2);
  move(left, top);
}

void THpilForm::FormCreate(QObject* /*sender*/) {
  {
    const std::lock_guard<std::mutex> hold(MonitorLock_);
    MonitorPending_.clear();  // frames of the link that has ended
  }
  Monitor_->Clear();
  PlaceWindow();
  Link_->Start();  // a port that cannot be opened has been reported; the window stays
  ShowSelections();
  if (TapeBox_ != nullptr) TapeBox_->TapeChanged();
  ShowStatus();
}

void THpilForm::FormDestroy(QObject* sender) {
  if (!Link_ || !Link_->Started()) return;
  Link_->RememberWindowPosition(x(), y());
  // The restart calls with no sender: a pseudo-terminal stays open for it,
  // so that the emulator stays connected.
  Link_->Shutdown(/*keepPseudoTerminal=*/sender == nullptr);
}

// The selectors show what the start-up read.
void THpilForm::ShowSelections() {
  const Link& link = *Link_;
  InterfacePortComboBox_->SelectName(link.InterfacePort());
  ParallelPortComboBox_->SelectName(link.ParallelPort());
  const SerialDeviceSettings& line = link.SerialLine();
  SerialPortComboBox_->SelectName(line.Port);
  const QSignalBlocker b1(BaudRateComboBox_), b2(ParityComboBox_), b3(ByteSizeComboBox_),
      b4(StopBitsComboBox_);
  BaudRateComboBox_->setCurrentIndex(BaudRateComboBox_->findText(QString::number(line.BaudRate)));
  ParityComboBox_->setCurrentIndex(line.Parity < ParityComboBox_->count() ? line.Parity : -1);
  ByteSizeComboBox_->setCurrentIndex(line.ByteSize - 7 >= 0 && line.ByteSize - 7 < 2 ? line.ByteSize - 7 : -1);
  StopBitsComboBox_->setCurrentIndex(line.StopBits < StopBitsComboBox_->count() ? line.StopBits : -1);
  if (const auto* tape = link.TapeDevice())
    TapeFileEdit_->setText(QString::fromStdString(tape->FileName()));
}

// Moves mover on to its next entry when it names the port that other names.
static bool MoveOffSamePort(PortComboBox* mover, const PortComboBox* other) {
  if (!SamePort(mover->CurrentName(), other->CurrentName())) return false;
  mover->SelectName(NextPortEntry(mover->Entries(), mover->CurrentName()));
  return true;
}

// The two handlers call each other at most once: after a move the ports differ.
void THpilForm::InterfacePortComboBoxChange() {
  if (MoveOffSamePort(SerialPortComboBox_, InterfacePortComboBox_)) SerialPortComboBoxChange();
  // Opened by the next restart; the open port is not touched.
  Link_->ChooseInterfacePort(InterfacePortComboBox_->CurrentName());
  ShowStatus();
}

void THpilForm::SerialPortComboBoxChange() {
  if (MoveOffSamePort(InterfacePortComboBox_, SerialPortComboBox_)) InterfacePortComboBoxChange();
  SerialDeviceSettings line;
  line.Port = SerialPortComboBox_->CurrentName();
  line.BaudRate = BaudRateComboBox_->currentText().toInt();
  line.Parity = static_cast<std::uint8_t>(std::max(0, ParityComboBox_->currentIndex()));
  line.ByteSize = static_cast<std::uint8_t>(ByteSizeComboBox_->currentIndex() + 7);
  line.StopBits = static_cast<std::uint8_t>(std::max(0, StopBitsComboBox_->currentIndex()));
  if (line.BaudRate <= 0) line.BaudRate = Link_->SerialLine().BaudRate;
  Link_->ChooseSerialLine(line);
  // Taken under the device's lock; used at its next open.
  if (auto* serial = Link_->SerialDevice()) serial->SetLine(line);
}

void THpilForm::ParallelPortComboBoxChange() {
  Link_->ChooseParallelPort(ParallelPortComboBox_->CurrentName());
  if (auto* parallel = Link_->ParallelDevice()) parallel->SetPort(Link_->ParallelPort());
}

void THpilForm::FileNameClick() {
  auto* tape = Link_->TapeDevice();
  if (tape == nullptr) return;
  FileDialogRequest request;
  request.Title = "Tape File?";
  request.InitialName = tape->FileName();
  request.DefaultExtension = "LIF";
  request.Filter = "LIF Files (*.LIF)|*.LIF|All Files (*.*)|*.*";
  const std::optional<std::string> chosen = Host_.AskFileName(request);
  if (!chosen) return;  // cancelled: nothing changes
  MountTape(*chosen);
}

void THpilForm::MountTape(const std::string& fileName) {
  TapeFileEdit_->setText(QString::fromStdString(fileName));
  Link_->ChooseTapeFile(fileName);
  if (auto* tape = Link_->TapeDevice())
    tape->OpenImage(fileName);  // under the drive's lock; a failure is shown by the drive
  TapeBox_->TapeChanged();
}

void THpilForm::RestartButtonClick() {
  RestartButton_->setEnabled(false);
  Link_->StopDriver();  // the shutdown below finds it stopped
  FormDestroy(nullptr);
  if (Host_.Closing()) return;  // closed meanwhile: the program ends, no new start
  FormCreate(nullptr);
  RestartButton_->setEnabled(true);
}

void THpilForm::MonitorCheckBoxClick() { Loop_.SetMonitorEnabled(MonitorCheckBox_->isChecked()); }

void THpilForm::MonitorDblClick() {
  DrainMonitor();  // what came before the double-click goes too
  Monitor_->Clear();
}

void THpilForm::SendClick() {
  if (auto* display = Link_->DisplayDevice()) {
    const QByteArray text = SendEdit_->text().toLatin1();
    display->SetOutText(std::string(text.constData(), static_cast<std::size_t>(text.size())) +
                        "\r\n");
  }
  SendEdit_->selectAll();
}

void THpilForm::SendEditKeyPress(char key) {
  if (key == '\r') SendClick();
}

void THpilForm::SendSrqClick() { Loop_.RequestService(); }

XHeliosDevice* THpilForm::HeliosDevice() const {
  return dynamic_cast<XHeliosDevice*>(Link_->Device(HeliosPosition));
}

void THpilForm::HeliosButtonClick() {
  XHeliosDevice* helios = HeliosDevice();
  if (helios == nullptr) return;
  // Through the device, so that the printer resets and a running print job is aborted.
  if (HeliosWindow_->WindowExists()) {
    helios->ClosePrinterWindow();
  } else {
    helios->ShowPrinterWindow();
  }
}

void THpilForm::SelectLastMonitorItem() { Monitor_->SelectLast(); }

void THpilForm::MonitorFrame(Frame frame) {
  DrainMonitor();
  if (frame >= 0x400) Monitor_->AddFrame(frame);
  SelectLastMonitorItem();
}

void THpilForm::PostMonitorFrame(Frame frame) {
  const std::lock_guard<std::mutex> hold(MonitorLock_);
  MonitorPending_.push_back(frame);
  if (MonitorDrainPosted_) return;
  MonitorDrainPosted_ = true;
  QMetaObject::invokeMethod(this, [this] { DrainMonitor(); }, Qt::QueuedConnection);
}

void THpilForm::DrainMonitor() {
  std::vector<Frame> frames;
  {
    const std::lock_guard<std::mutex> hold(MonitorLock_);
    frames.swap(MonitorPending_);
    MonitorDrainPosted_ = false;
  }
  for (Frame frame : frames)
    if (frame >= 0x400) Monitor_->AddFrame(frame);
  if (!frames.empty()) SelectLastMonitorItem();
}

void THpilForm::MonitorHex(Frame frame) {
  DrainMonitor();  // after the frames that came before it
  Monitor_->AddFrame(frame);
  SelectLastMonitorItem();
}

void THpilForm::MonitorMark(Frame frame) {
  DrainMonitor();
  Monitor_->AddMark(frame);
  SelectLastMonitorItem();
}

void THpilForm::MonitorCopy() {
  QApplication::clipboard()->setText(QString::fromStdString(Monitor_->Items().Trace()));
}

void THpilForm::MonitorSaveAs() {
  if (!AskTraceFileName) return;
  if (const std::optional<std::string> name = AskTraceFileName()) SaveMonitorTrace(*name);
}

bool THpilForm::SaveMonitorTrace(const std::string& fileName) {
  const std::string trace = Monitor_->Items().Trace();
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file.write(trace.data(), static_cast<std::streamsize>(trace.size()));
  file.close();
  if (!file) {
    Host_.ShowMessage("Unable to write to " + fileName);
    return false;
  }
  return true;
}

QStringList THpilForm::StatusParts() const {
  const Link& link = *Link_;
  QStringList parts;
  const QString port = QString::fromStdString(link.InterfacePort());
  const std::string peer = link.PeerPath();
  if (!peer.empty()) {
    parts << tr("Emulator line: %1 (also %2)")
                 .arg(QString::fromStdString(peer), QString::fromStdString(link.PeerLinkPath()));
  } else if (link.InterfacePortOpen()) {
    parts << tr("Interface port %1 open, %2 baud, 8N1")
                 .arg(QString::fromStdString(link.OpenedPort()))
                 .arg(link.InterfaceBaud());
  } else {
    // The words of the message box, which may still be up.
    parts << QString::fromStdString(link.PortProblem());
  }
  if (link.InterfacePort() != link.OpenedPort())
    parts << tr("%1 is used after Restart").arg(port);
  const QString notes = Host_.StatusNotes();  // waiting for the port, a refused speed
  if (!notes.isEmpty()) parts << notes;
  parts << QString::fromStdString(FolderSummary(Files_));
  // A tape that is no tape comes first: it explains a calculator that finds nothing.
  if (TapeBox_ != nullptr && !TapeBox_->Notice().isEmpty()) parts.prepend(TapeBox_->Notice());
  // A notice of the program's own comes before all, while its window is open.
  if (!Host_.Notice().isEmpty()) parts.prepend(Host_.Notice());
  return parts;
}

void THpilForm::ShowStatus() {
  const QStringList parts = StatusParts();
  StatusLabel_->setText(parts.join(QStringLiteral("  —  ")));
  // The whole of a line cut at the edge, and where every file lives.
  StatusLabel_->setToolTip(parts.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                           QString::fromStdString(FolderTable(Files_)).trimmed());
}

QString THpilForm::StatusText() const { return StatusLabel_->text(); }

bool THpilForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void THpilForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FirstShown_) {
    FirstShown_ = true;
    SendEdit_->setFocus();
  }
}

void THpilForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // The program ends from whatever state it is in: open dialogs are
  // cancelled, and so is every dialog the loop asks for from now on.
  Host_.SetClosing(true);
  QtHost::CancelDialogs();
  QCoreApplication::quit();  // the printer and console windows do not keep the program alive
}

}  // namespace hpil
