// The main window's controls and their places. Positions follow the design at
// 96 dots per inch; wherever a caption or an entry needs more room with this
// platform's fonts, the control and everything to its right or below moves
// over, so that nothing is cut and the arrangement stays the same.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <initializer_list>

#include "host/PortList.h"
#include "ui/FrameMonitorView.h"
#include "ui/HpilForm.h"
#include "ui/StatusPartsBar.h"
#include "ui/WindowPlacement.h"

namespace hpil {
namespace {

// Entries are added in the order given, so an entry's index in the box is its position in the
// list.
QComboBox* LineSelector(QWidget* parent, std::initializer_list<const char*> entries) {
  auto* box = new QComboBox(parent);
  for (const char* entry : entries) box->addItem(QString::fromLatin1(entry));
  return box;
}

// The selectors and the tape file box are drawn in the window's colour.
void InWindowColour(QWidget* widget) {
  // Both the entry background (Base) and the drop-down button (Button) take the window's colour,
  // so the boxes don't show as white fields.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::Button, palette.color(QPalette::Window));
  widget->setPalette(palette);
}

// The design size is a floor that the font's size hint can only raise: with a design of 57 and a
// hint of 80 the result is 80, and with a hint of 40 it is 57.
int Wide(QWidget* widget, int design) { return std::max(design, widget->sizeHint().width()); }
int High(QWidget* widget, int design) { return std::max(design, widget->sizeHint().height()); }

}  // namespace

// Every control is created before PlaceControls, because placing reads the size hints of all of
// them, and before ConnectHandlers, which connects to them.
void THpilForm::BuildControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  // The 11-pixel font on the client is inherited by its children, so the size hints measured in
  // PlaceControls use it.
  QFont font = this->font();
  font.setPixelSize(11);
  client->setFont(font);

  BuildSelectors(client);

  HeliosButton_ = new QPushButton(tr("Thermal &Printer"), client);
  RestartButton_ = new QPushButton(tr("Restart"), client);
  QFont big = font;
  big.setPixelSize(16);
  RestartButton_->setFont(big);

  MonitorCheckBox_ = new QCheckBox(tr("Frame Monitor"), client);
  Monitor_ = new FrameMonitorView(client);
  Monitor_->setToolTip(tr("Double-click to clear ..."));
  Monitor_->setFocusPolicy(Qt::NoFocus);

  BuildSendControls(client);

  // The parts bar takes the status bar's spare width (stretch 1), and the virtual loop's label is
  // inserted at index 0 ahead of it.
  StatusBar_ = new StatusPartsBar(this);
  statusBar()->addWidget(StatusBar_, 1);
  // The virtual loop's part, first; a click on its text opens its settings.
  VirtualLoopLabel_ = new QLabel(this);
  VirtualLoopLabel_->setObjectName(QStringLiteral("VirtualLoopLabel"));
  // Rich text lets the label carry a link, which is what makes linkActivated fire when its text is
  // clicked.
  VirtualLoopLabel_->setTextFormat(Qt::RichText);
  VirtualLoopLabel_->setToolTip(tr("Click to change the virtual loop's ports"));
  VirtualLoopLabel_->setVisible(false);
  statusBar()->insertWidget(0, VirtualLoopLabel_);
  connect(VirtualLoopLabel_, &QLabel::linkActivated, this, [this] { ShowTcpDialog(); });
  // No size grip, since PlaceControls fixes the window's size.
  statusBar()->setSizeGripEnabled(false);

  // Buttons take no focus, so the focus stays in the send box; tab order as designed.
  for (QPushButton* button : {FileNameButton_, HeliosButton_, RestartButton_})
    button->setFocusPolicy(Qt::NoFocus);
  QWidget* order[] = {InterfacePortComboBox_, ParallelPortComboBox_, SerialPortComboBox_,
                      TapeFileEdit_,          BaudRateComboBox_,     ParityComboBox_,
                      ByteSizeComboBox_,      StopBitsComboBox_,     MonitorCheckBox_,
                      SendEdit_};
  // Each call links a neighbouring pair, so the ten widgets take nine calls, the last linking the
  // check box to the send box.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  PlaceControls();
  ConnectHandlers();
}

void THpilForm::BuildSelectors(QWidget* client) {
  InterfacePortLabel_ = new QLabel(tr("Interface Port"), client);
  ParallelPortLabel_ = new QLabel(tr("Parallel Port"), client);
  SerialPortLabel_ = new QLabel(tr("Serial Port"), client);
  TapeLabel_ = new QLabel(tr("Tape"), client);

  // The interface port offers the serial devices followed by the two pseudo-ports "PTY" and "TCP",
  // which always come last.
  std::vector<std::string> interfaceEntries = ComPortNames();
  interfaceEntries.push_back("PTY");
  interfaceEntries.push_back("TCP");
  // One presence test, which asks about a serial device (false), serves both the interface and the
  // serial selectors; the parallel selector's test passes true instead.
  const PortPresence serialPresent = [](const std::string& name) { return PortPresent(name, false); };
  InterfacePortComboBox_ = new PortComboBox(interfaceEntries, client, serialPresent);
  ParallelPortComboBox_ = new PortComboBox(
      ParallelPortNames(), client, [](const std::string& name) { return PortPresent(name, true); });
  SerialPortComboBox_ = new PortComboBox(ComPortNames(), client, serialPresent);

  TapeFileEdit_ = new QLineEdit(client);
  TapeFileEdit_->setObjectName(QStringLiteral("TapeFileEdit"));
  TapeFileEdit_->setReadOnly(true);
  FileNameButton_ = new QPushButton(QStringLiteral("..."), client);
  FileNameButton_->setToolTip(tr("Choose the tape image file"));

  // These entries are the only values the serial line selectors offer.
  BaudRateComboBox_ = LineSelector(client, {"110", "300", "600", "1200", "2400", "4800", "9600"});
  ParityComboBox_ = LineSelector(client, {"NO", "ODD", "EVEN", "MARK", "SPACE"});
  ByteSizeComboBox_ = LineSelector(client, {"7", "8"});
  StopBitsComboBox_ = LineSelector(client, {"1", "1.5", "2"});

  for (QWidget* w : std::initializer_list<QWidget*>{
           InterfacePortComboBox_, ParallelPortComboBox_, SerialPortComboBox_, TapeFileEdit_,
           BaudRateComboBox_, ParityComboBox_, ByteSizeComboBox_, StopBitsComboBox_})
    InWindowColour(w);
}

void THpilForm::BuildSendControls(QWidget* client) {
  QFont bold = client->font();
  bold.setBold(true);
  QFont buttonFont = bold;
  buttonFont.setPixelSize(13);

  SendButton_ = new QPushButton(tr("&Send"), client);
  SendSrqButton_ = new QPushButton(tr("SR&Q"), client);
  for (QPushButton* button : {SendButton_, SendSrqButton_}) {
    button->setFlat(true);
    button->setFont(buttonFont);
    button->setFocusPolicy(Qt::NoFocus);
  }
  SendSrqButton_->setToolTip(tr("Send a service request to the controller"));

  // The send box starts with text in it, so Send works at once.
  SendEdit_ = new QLineEdit(QStringLiteral("ABCDEF"), client);
  SendEdit_->setFont(bold);
}

// May run again after start-up (after each selection and when the status bar needs more width), so
// it only sets geometries and never creates anything.
void THpilForm::PlaceControls() {
  constexpr int gap = 7;  // between neighbours in a row, as designed

  // Rows: the selectors at 8, 32 and 56 as designed, further apart when a
  // selector needs more height.
  int rowHeight = 21;
  for (QWidget* w : std::initializer_list<QWidget*>{InterfacePortComboBox_, TapeFileEdit_,
                                                    BaudRateComboBox_})
    rowHeight = High(w, rowHeight);
  // With every hint at or below 21 the rows come out at 8, 32 and 56; a hint of 24 gives 8, 35 and
  // 62.
  const int row1 = 8, row2 = row1 + rowHeight + 3, row3 = row2 + rowHeight + 3;

  // Column of labels, then the port selectors.
  int labelWidth = 72 - 4;
  for (QLabel* label : {InterfacePortLabel_, ParallelPortLabel_, SerialPortLabel_})
    labelWidth = std::max(labelWidth, label->sizeHint().width());
  // At the design label width of 68 the port selectors start at x 80.
  const int portX = 8 + labelWidth + 4;
  int portWidth = 57;
  for (QWidget* w : std::initializer_list<QWidget*>{InterfacePortComboBox_, ParallelPortComboBox_,
                                                    SerialPortComboBox_})
    portWidth = Wide(w, portWidth);
  InterfacePortLabel_->setGeometry(8, row1, labelWidth, rowHeight);
  ParallelPortLabel_->setGeometry(8, row2, labelWidth, rowHeight);
  SerialPortLabel_->setGeometry(8, row3, labelWidth, rowHeight);
  InterfacePortComboBox_->setGeometry(portX, row1, portWidth, rowHeight);
  ParallelPortComboBox_->setGeometry(portX, row2, portWidth, rowHeight);
  SerialPortComboBox_->setGeometry(portX, row3, portWidth, rowHeight);

  // The serial line in row 3 decides where the right-hand column begins.
  const int middleX = portX + portWidth + gap;
  // As designed, middleX is 80 + 57 + 7 = 144, and the four selectors of 49, 65, 33 and 41 plus
  // four gaps take 216, so x ends at 360.
  int x = middleX;
  const std::pair<QComboBox*, int> line[] = {
      {BaudRateComboBox_, 49}, {ParityComboBox_, 65}, {ByteSizeComboBox_, 33}, {StopBitsComboBox_, 41}};
  for (const auto& [box, design] : line) {
    const int width = Wide(box, design);
    box->setGeometry(x, row3, width, rowHeight);
    x += width + gap;
  }
  // The 216-pixel floor keeps the right-hand column at its designed place when the line selectors
  // come out narrower than designed.
  const int rightMinimum = std::max(x, middleX + 216);
  const int rightWidth = std::max({103, HeliosButton_->sizeHint().width(), RestartButton_->sizeHint().width()});
  // Wider when the status bar's parts need it; the right-hand column keeps
  // to the right edge and the tape file box takes the room between.
  const int clientWidth = std::max({DesignClientWidth, rightMinimum + rightWidth + 9, StatusClientWidth_});
  const int rightX = clientWidth - 9 - rightWidth;

  // Row 1: the tape file box fills what the label and "..." leave.
  const int tapeLabelWidth = std::max(40 - 4, TapeLabel_->sizeHint().width());
  TapeLabel_->setGeometry(middleX, row1, tapeLabelWidth, rowHeight);
  // "..." is right-aligned with the buttons below it; as designed it sits at 442, and the tape box
  // runs from 184 with a width of 442 − 3 − 184 = 255.
  const int dotsX = rightX + rightWidth - 21;
  FileNameButton_->setGeometry(dotsX, row1, 21, rowHeight);
  const int editX = middleX + tapeLabelWidth + 4;
  TapeFileEdit_->setGeometry(editX, row1, dotsX - 3 - editX, rowHeight);

  HeliosButton_->setGeometry(rightX, row2, rightWidth, High(HeliosButton_, rowHeight + 1));
  const int checkY = row3 + rowHeight + 5;
  const int checkHeight = High(MonitorCheckBox_, 17);
  MonitorCheckBox_->setGeometry(8, checkY, Wide(MonitorCheckBox_, 97), checkHeight);
  // The Restart button reaches at least to just below the check box: at design sizes both terms
  // give 45 (82 + 17 − 56 + 2).
  const int restartHeight = std::max(45, checkY + checkHeight - row3 + 2);
  RestartButton_->setGeometry(rightX, row3, rightWidth, restartHeight);

  // The monitor starts below whichever of the check box and Restart ends lower; as designed,
  // max(99, 101) + 3 = 104.
  const int monitorY = std::max(checkY + checkHeight, row3 + restartHeight) + 3;
  Monitor_->setGeometry(0, monitorY, clientWidth, 228);

  const int sendY = monitorY + 228 + 1;
  const int sendHeight = std::max({21, SendEdit_->sizeHint().height(), SendButton_->sizeHint().height()});
  const int sendWidth = Wide(SendButton_, 70);
  const int srqWidth = Wide(SendSrqButton_, 70);
  SendButton_->setGeometry(0, sendY, sendWidth, sendHeight);
  SendSrqButton_->setGeometry(clientWidth - srqWidth, sendY, srqWidth, sendHeight);
  // The send box overlaps the Send button by one pixel and ends where SR&Q begins: as designed it
  // starts at 69 and ends at 402.
  SendEdit_->setGeometry(sendWidth - 1, sendY, clientWidth - srqWidth - sendWidth + 1, sendHeight);

  // At design sizes sendY is 333 and the client is 354 high; with the 19-pixel status bar the
  // window is 373, the designed height.
  const int clientHeight = sendY + sendHeight;
  const int statusHeight = std::max(19, statusBar()->sizeHint().height());
  const QSize before = size();
  // A fixed size means the user cannot resize the window; only this method changes it.
  setFixedSize(clientWidth, clientHeight + statusHeight);
  // A shown window that grew stays on its screen.
  if (isVisible() && size() != before && screen() != nullptr) {
    const QRect frame = frameGeometry();
    const QPoint corner = KeepOnScreen(frame, screen()->availableGeometry());
    if (corner != frame.topLeft()) move(corner);
  }
}

void THpilForm::ConnectHandlers() {
  // QComboBox::activated is emitted for the user's choices only, so selections the code sets
  // itself don't run the handlers or the re-layout.
  const auto onChange = [this](QComboBox* box, void (THpilForm::*handler)()) {
    connect(box, &QComboBox::activated, this, [this, handler] {
      (this->*handler)();
      PlaceControls();  // each port selector as wide as its entry
    });
  };
  onChange(InterfacePortComboBox_, &THpilForm::InterfacePortComboBoxChange);
  onChange(ParallelPortComboBox_, &THpilForm::ParallelPortComboBoxChange);
  // The cast gives the list one element type; the serial port and all four line settings share one
  // handler.
  for (QComboBox* box : {static_cast<QComboBox*>(SerialPortComboBox_), BaudRateComboBox_,
                         ParityComboBox_, ByteSizeComboBox_, StopBitsComboBox_})
    onChange(box, &THpilForm::SerialPortComboBoxChange);
  connect(FileNameButton_, &QPushButton::clicked, this, [this] { FileNameClick(); });
  connect(HeliosButton_, &QPushButton::clicked, this, [this] { HeliosButtonClick(); });
  connect(RestartButton_, &QPushButton::clicked, this, [this] { RestartButtonClick(); });
  connect(MonitorCheckBox_, &QCheckBox::clicked, this, [this] { MonitorCheckBoxClick(); });
  connect(Monitor_, &FrameMonitorView::DoubleClicked, this, [this] { MonitorDblClick(); });
  connect(Monitor_, &FrameMonitorView::CopyRequested, this, [this] { MonitorCopy(); });
  connect(Monitor_, &FrameMonitorView::SaveAsRequested, this, [this] { MonitorSaveAs(); });
  connect(SendButton_, &QPushButton::clicked, this, [this] { SendClick(); });
  connect(SendSrqButton_, &QPushButton::clicked, this, [this] { SendSrqClick(); });
  // Enter in the send box goes through the same key handler as a typed carriage return.
  connect(SendEdit_, &QLineEdit::returnPressed, this, [this] { SendEditKeyPress('\r'); });
}

}  // namespace hpil
