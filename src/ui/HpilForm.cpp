#include "ui/HpilForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "core/InterfaceUnit.h"
#include "core/ProgramPath.h"
#include "devices/DisplayUnit.h"
#include "ui/ConsoleWidget.h"
#include "ui/QtHeliosWindow.h"

namespace hpil {

THpilForm::THpilForm(const std::string& programFile, QWidget* parent)
    : QMainWindow(parent),
      Loop_(&Host_),
      Settings_(SettingsFile::PathForProgram(programFile)) {
  Host_.SetWindow(this);
  Host_.SetMonitorSink([this](Frame frame) { MonitorFrame(frame); });
  Host_.SetStatusSink([this] { ShowStatus(); });
  Link_ = std::make_unique<Link>(Loop_, Settings_, ProgramFolder(programFile),
                                 ProgramBaseName(programFile));
  HeliosWindow_ = std::make_unique<QtHeliosWindow>(Host_, Settings_);
  Link_->Services.HeliosWindow = HeliosWindow_.get();
  Link_->Services.PrintJobs = &PrintJobs_;
  Console_ = std::make_unique<ConsoleWidget>();
  Link_->Services.Console = &Console_->Screen();
  setWindowTitle(QStringLiteral("HP-IL Server for Kestrix MicroCode Emulator"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  BuildControls();
  FormCreate(this);
}

THpilForm::~THpilForm() { FormDestroy(this); }

void THpilForm::BuildControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  QFont font = this->font();
  font.setPixelSize(11);
  client->setFont(font);

  InterfacePortLabel_ = new QLabel(tr("Interface Port"), client);
  InterfacePortLabel_->setGeometry(8, 8, 70, 16);

  MonitorCheckBox_ = new QCheckBox(tr("Frame Monitor"), client);
  MonitorCheckBox_->setGeometry(8, 82, 97, 17);
  connect(MonitorCheckBox_, &QCheckBox::clicked, this, [this] { MonitorCheckBoxClick(); });

  Monitor_ = new QListWidget(client);
  Monitor_->setGeometry(0, 104, ClientWidth, 228);
  Monitor_->setFlow(QListView::TopToBottom);
  Monitor_->setWrapping(true);
  Monitor_->setUniformItemSizes(true);
  Monitor_->setGridSize(QSize(ClientWidth / 12, 13));
  Monitor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Monitor_->setToolTip(tr("Double-click to clear ..."));
  Monitor_->setFocusPolicy(Qt::NoFocus);
  connect(Monitor_, &QListWidget::itemDoubleClicked, this, [this] { MonitorDblClick(); });

  RestartButton_ = new QPushButton(tr("Restart"), client);
  RestartButton_->setGeometry(360, 56, 103, 45);
  QFont big = font;
  big.setPixelSize(16);
  RestartButton_->setFont(big);
  connect(RestartButton_, &QPushButton::clicked, this, [this] { RestartButtonClick(); });

  StatusLabel_ = new QLabel(this);
  statusBar()->addWidget(StatusLabel_, 1);
  statusBar()->setSizeGripEnabled(false);

  BuildSendControls(client);

  // Client area of 472 x 373 including the status bar.
  setFixedSize(ClientWidth, ClientHeight);
}

void THpilForm::BuildSendControls(QWidget* client) {
  QFont bold = client->font();
  bold.setBold(true);
  QFont buttonFont = bold;
  buttonFont.setPixelSize(13);

  SendButton_ = new QPushButton(tr("&Send"), client);
  SendButton_->setGeometry(0, 333, 70, 21);
  SendButton_->setFlat(true);
  SendButton_->setFont(buttonFont);
  SendButton_->setFocusPolicy(Qt::NoFocus);
  connect(SendButton_, &QPushButton::clicked, this, [this] { SendClick(); });

  SendEdit_ = new QLineEdit(QStringLiteral("ABCDEF"), client);
  SendEdit_->setGeometry(69, 333, 332, 21);
  SendEdit_->setFont(bold);
  connect(SendEdit_, &QLineEdit::returnPressed, this, [this] { SendEditKeyPress('\r'); });
  SendEdit_->setFocus();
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

void THpilForm::PlaceWindow() {
  const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int left = Settings_.ReadInteger("Interface", "Left", (area.width() - width()) / 2);
  const int top = Settings_.ReadInteger("Interface", "Top", (area.height() - height()) / 2);
  move(left, top);
}

void THpilForm::FormCreate(QObject* /*sender*/) {
  Monitor_->clear();
  PlaceWindow();
  Link_->Start();  // a port that cannot be opened has been reported; the window stays
  ShowStatus();
}

void THpilForm::FormDestroy(QObject* /*sender*/) {
  if (!Link_ || !Link_->Started()) return;
  Link_->HasWindowPosition = true;
  Link_->WindowLeft = x();
  Link_->WindowTop = y();
  Link_->Shutdown();
}

void THpilForm::RestartButtonClick() {
  RestartButton_->setEnabled(false);
  XInterface* driver = Link_->Driver();
  if (driver != nullptr) {
    Loop_.RequestStop();
    Host_.WaitProcessingEvents([this, driver] {
      return (!Loop_.StopRequested && !driver->Running()) || QCoreApplication::closingDown();
    });
  }
  FormDestroy(nullptr);
  if (Host_.Closing()) return;  // closed meanwhile: the program ends, no new start
  FormCreate(nullptr);
  RestartButton_->setEnabled(true);
}

void THpilForm::MonitorCheckBoxClick() { Loop_.MonitorEnabled = MonitorCheckBox_->isChecked(); }

void THpilForm::MonitorDblClick() { Monitor_->clear(); }

void THpilForm::AddMonitorItem(const QString& text) {
  if (!text.isEmpty()) Monitor_->addItem(text);
  if (Monitor_->count() > 0) Monitor_->setCurrentRow(Monitor_->count() - 1);
}

static QString Hex3(Frame frame) {
  return QStringLiteral("%1").arg(frame & 0x7FF, 3, 16, QLatin1Char('0')).toUpper();
}

void THpilForm::MonitorFrame(Frame frame) { AddMonitorItem(frame >= 0x400 ? Hex3(frame) : QString()); }
void THpilForm::MonitorHex(Frame frame) { AddMonitorItem(Hex3(frame)); }
void THpilForm::MonitorMark(Frame frame) { AddMonitorItem("*" + Hex3(frame)); }

void THpilForm::ShowStatus() {
  const std::string peer = Link_->PeerPath();
  QString text;
  if (!peer.empty()) {
    text = tr("Emulator line: %1  (link: %2)")
               .arg(QString::fromStdString(peer), QString::fromStdString(Link_->PeerLinkPath()));
  } else {
    text = tr("Interface port %1, %2 baud")
               .arg(QString::fromStdString(Link_->InterfacePort))
               .arg(Link_->InterfaceBaud);
  }
  const QString notes = Host_.StatusNotes();  // waiting for the port, a refused speed
  if (!notes.isEmpty()) text += QStringLiteral("  \u2014  ") + notes;
  StatusLabel_->setText(text);
}

QString THpilForm::StatusText() const { return StatusLabel_->text(); }

void THpilForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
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
