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
#include <limits>

#include "core/InterfaceUnit.h"
#include "devices/DisplayUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "host/PortList.h"
#include "host/WholeFile.h"
#include "printer/HeliosUnit.h"
#include "ui/ConsoleWidget.h"
#include "ui/FrameMonitorView.h"
#include "ui/QtHeliosWindow.h"
#include "ui/StatusPartsBar.h"
#include "ui/TapeFileBox.h"
#include "ui/TcpLoopDialog.h"
#include "ui/WindowPlacement.h"

namespace hpil {

THpilForm::THpilForm(const std::string& programFile, QWidget* parent, PortDiscovery discovery)
    : THpilForm(FilesBesideProgram(programFile), std::string(), parent, std::move(discovery)) {}

THpilForm::THpilForm(const FileLocations& files, const std::string& portOverride, QWidget* parent,
                     PortDiscovery discovery, const TcpLoopOverride& tcpOverride)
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
  Link_->SetTcpOverride(tcpOverride);
  HeliosFormServices helios;
  helios.State = &Link_->Helios;
  helios.Loop = &Loop_;
  helios.PageJobs = &PageJobs_;
  helios.DataFolder = files.DataFolder;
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
  ReadWindowSettings();
  PlaceConsole();
  // Esc closes the window from any control.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  FormCreate(this);
}

THpilForm::~THpilForm() { FormDestroy(this); }

namespace {

constexpr std::int32_t Missing = std::numeric_limits<std::int32_t>::min();

// "Left" and "Top" of a section, when both are there.
std::optional<QPoint> SavedCorner(SettingsFile& settings, const char* section) {
  const std::int32_t left = settings.ReadInteger(section, "Left", Missing);
  const std::int32_t top = settings.ReadInteger(section, "Top", Missing);
  if (left == Missing || top == Missing) return std::nullopt;
  return QPoint(left, top);
}

}  // namespace

void THpilForm::PlaceWindow() {
  // Centred when there is no saved place, or when it is on no screen now.
  PlaceWindowOnScreen(this, SavedCorner(Settings_, "Interface"), size());
}

void THpilForm::PlaceConsole() {
  const QSize design = Console_->DesignSize();
  const QSize size(Settings_.ReadInteger("Console", "Width", design.width()),
                   Settings_.ReadInteger("Console", "Height", design.height()));
  const QSize wanted = size.expandedTo(Console_->minimumSize());
  if (const std::optional<QPoint> corner = SavedCorner(Settings_, "Console")) {
    PlaceWindowOnScreen(Console_.get(), corner, wanted);
    return;
  }
  // No saved place: the window manager places it, at a size that fits the screen.
  const std::vector<QRect> areas = ScreenAreas();
  Console_->resize(areas.empty() ? wanted : FitWindow(QRect(QPoint(), wanted), false, areas).size());
}

void THpilForm::ReadWindowSettings() {
  const bool monitor = Settings_.ReadInteger("Interface", "Monitor", 0) != 0;
  MonitorCheckBox_->setChecked(monitor);
  Loop_.SetMonitorEnabled(monitor);
  Monitor_->SetShowNames(Settings_.ReadInteger("Interface", "MonitorNames", 0) != 0);
}

void THpilForm::WriteWindowSettings() {
  // A failed write is reported once, by the link's settings that follow.
  Settings_.WriteInteger("Interface", "Monitor", MonitorCheckBox_->isChecked() ? 1 : 0);
  Settings_.WriteInteger("Interface", "MonitorNames", Monitor_->ShowNames() ? 1 : 0);
  if (Console_->EverShown()) {
    Settings_.WriteInteger("Console", "Left", Console_->x());
    Settings_.WriteInteger("Console", "Top", Console_->y());
    Settings_.WriteInteger("Console", "Width", Console_->width());
    Settings_.WriteInteger("Console", "Height", Console_->height());
  }
}

void THpilForm::FormCreate(QObject* /*sender*/) {
  {
    const std::lock_guard<std::mutex> hold(MonitorLock_);
    MonitorPending_.clear();  // frames of the link that has ended
  }
  Monitor_->Clear();
  Link_->Start();  // a port that cannot be opened has been reported; the window stays
  ShowSelections();
  if (TapeBox_ != nullptr) TapeBox_->TapeChanged();
  ShowStatus();
  PlaceWindow();  // once the status bar has set the width
}

void THpilForm::FormDestroy(QObject* sender) {
  if (!Link_ || !Link_->Started()) return;
  WriteWindowSettings();
  Link_->RememberWindowPosition(x(), y());
  // The restart calls with no sender: a pseudo-terminal stays open for it,
  // so that the emulator stays connected, and the thermal printer window
  // stays with its paper for the next printer device.
  Link_->Shutdown(/*restart=*/sender == nullptr);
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
  if (const auto* tape = link.TapeDevice()) ShowTapeFile(tape->FileName());
  PlaceControls();  // each port selector as wide as its entry
}

void THpilForm::ShowTapeFile(const std::string& fileName) {
  TapeFileEdit_->setText(QString::fromStdString(fileName));
  // The end of the path, the file name, is what tells tapes apart.
  TapeFileEdit_->setCursorPosition(static_cast<int>(TapeFileEdit_->text().size()));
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
  if (IsVirtualLoopPort(Link_->InterfacePort())) ShowTcpDialog();
}

TcpLoopDialog* THpilForm::TcpDialog() const { return TcpDialog_.data(); }

void THpilForm::ShowTcpDialog() {
  if (TcpDialog_) {
    TcpDialog_->raise();
    TcpDialog_->activateWindow();
    return;
  }
  TcpDialog_ = new TcpLoopDialog(Link_->TcpLoop(), this);
  TcpDialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(TcpDialog_, &QDialog::accepted, this, [this] {
    if (!TcpDialog_) return;
    // Chosen in place of what the command line gave: saved from now on.
    Link_->ChooseTcpLoop(TcpDialog_->Values());
    ShowStatus();
  });
  TcpDialog_->open();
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
  ShowTapeFile(fileName);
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
  if (!IsDataFrame(frame)) Monitor_->AddFrame(frame);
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
    if (!IsDataFrame(frame)) Monitor_->AddFrame(frame);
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
  // Replaced whole: a failed save leaves an older trace of that name intact.
  int error = 0;
  if (!ReplaceWholeFile(fileName, Monitor_->Items().Trace(), error)) {
    Host_.ShowMessage("Unable to write to " + fileName);
    return false;
  }
  return true;
}

std::vector<StatusPart> THpilForm::StatusParts() const {
  const Link& link = *Link_;
  std::vector<StatusPart> parts;
  // A tape that is no tape comes first: it explains a calculator that finds nothing.
  if (TapeBox_ != nullptr && !TapeBox_->Notice().isEmpty())
    parts.push_back({QStringLiteral("tape"), TapeBox_->Notice(), {}, {}, {}});
  const QString opened = QString::fromStdString(link.OpenedPort());
  const std::string peer = link.PeerPath();
  if (link.ServingVirtualLoop()) {
    // Told by the virtual loop's own part (VirtualLoopLabel).
    if (const TcpLine* tcp = link.VirtualLoop(); tcp && !(tcp->Settings() == link.TcpLoop()))
      parts.push_back({QStringLiteral("tcp-restart"), tr("The new virtual loop ports are used after Restart"),
                       {}, {}, {}});
  } else if (!peer.empty() && link.PeerLinked()) {
    const QString line = QString::fromStdString(peer);
    parts.push_back({QString::fromLatin1(LinePart), tr("Emulator line: %1 (also ").arg(line),
                     QString::fromStdString(link.PeerLinkPath()), QStringLiteral(")"), line});
  } else if (!peer.empty()) {
    const QString line = QString::fromStdString(peer);  // the note says why no link
    parts.push_back({QString::fromLatin1(LinePart), tr("Emulator line: %1").arg(line), {}, {}, line});
  } else if (link.InterfacePortOpen()) {
    parts.push_back({QString::fromLatin1(LinePart), tr("Interface port "), opened,
                     tr(" open, %1 baud, 8N1").arg(link.InterfaceBaud()), {}});
  } else {
    // The words of the message box, which may still be up.
    parts.push_back({QString::fromLatin1(LinePart), QString::fromStdString(link.PortProblem()), {}, {}, {}});
  }
  if (link.InterfacePort() != link.OpenedPort())
    parts.push_back({QStringLiteral("restart"), {}, QString::fromStdString(link.InterfacePort()),
                     tr(" is used after Restart"), {}});
  // One part per topic of the link's notes (waiting for the port, a refused speed).
  for (const auto& [topic, text] : Host_.Notes()) {
    if (topic == StatusTopic::VirtualLoop) continue;  // it has a part of its own
    parts.push_back({QStringLiteral("note%1").arg(static_cast<int>(topic)), QString::fromStdString(text), {}, {}, {}});
  }
  const QString summary = QString::fromStdString(FolderSummary(Files_));
  const QString in = QStringLiteral("files in ");
  if (summary.startsWith(in)) {
    parts.push_back({QString::fromLatin1(FolderPart), in, summary.mid(in.size()), {}, {}});
  } else {
    parts.push_back({QString::fromLatin1(FolderPart), summary, {}, {}, {}});
  }
  // A notice of the program's own comes before all, while its window is open.
  if (!Host_.Notice().isEmpty())
    parts.insert(parts.begin(), StatusPart{QStringLiteral("notice"), Host_.Notice(), {}, {}, {}});
  return parts;
}

void THpilForm::ShowStatus() {
  const bool virtualLoop = Link_->ServingVirtualLoop();
  VirtualLoopLabel_->setVisible(virtualLoop);
  if (virtualLoop) {
    const QString note = Host_.StatusNoteOf(StatusTopic::VirtualLoop);
    VirtualLoopLabel_->setText(QStringLiteral("<a href=\"tcp\">%1</a>").arg(note.toHtmlEscaped()));
    // Never cut: the rest of the status bar gives way.
    VirtualLoopLabel_->setMinimumWidth(VirtualLoopLabel_->sizeHint().width());
  }
  StatusBar_->SetParts(StatusParts());
  // Where every file lives, on the folder part.
  FileLocations shown = Files_;
  if (!Link_->PeerPath().empty() && !Link_->PeerLinked()) shown.PeerLinkPath += " (not made)";
  if (QLabel* folder = StatusBar_->Label(QString::fromLatin1(FolderPart)))
    folder->setToolTip(folder->toolTip() + QLatin1Char('\n') +
                       QString::fromStdString(FolderTable(shown)).trimmed());
  // Wider when the parts need it: their whole text up to twice the designed
  // width, their paths shortened beyond that, never wider than the screen.
  // The height stays.
  constexpr int barMargins = 12;
  // The virtual loop's part stands beside the others and is never cut.
  const int loopPart = virtualLoop ? VirtualLoopLabel_->minimumWidth() + barMargins : 0;
  int need = std::max(StatusBar_->LeastWidth(), std::min(StatusBar_->FullWidth(), 2 * DesignClientWidth)) +
             barMargins + loopPart;
  if (const QScreen* screenShown = screen()) need = std::min(need, screenShown->availableGeometry().width() - 16);
  if (need != StatusClientWidth_) {
    StatusClientWidth_ = need;
    PlaceControls();
  }
}

QString THpilForm::StatusText() const { return StatusBar_->Text(); }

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
