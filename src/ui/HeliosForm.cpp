#include "ui/HeliosForm.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/SettingsFile.h"

namespace hpil {

TPrinterPaperWidget::TPrinterPaperWidget(const PaperRenderer& renderer, QWidget* parent)
    : QWidget(parent), Renderer_(renderer) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(tr("Double-click to clear"));
  RepaintTimer_.setSingleShot(true);
  RepaintTimer_.setInterval(RepaintDelayMs);
  connect(&RepaintTimer_, &QTimer::timeout, this, [this] { RepaintChanged(); });
  PaperResized();
}

void TPrinterPaperWidget::PaperResized() { setFixedSize(Renderer_.Paper().size()); }

void TPrinterPaperWidget::PaperChanged(const QRect& changed) {
  // Lines can come much faster than a screen shows them: gather the changes
  // and repaint them together a moment later.
  Changed_ += changed;
  if (!RepaintTimer_.isActive()) RepaintTimer_.start();
}

void TPrinterPaperWidget::RepaintChanged() {
  update(Changed_);
  Changed_ = QRegion();
}

void TPrinterPaperWidget::paintEvent(QPaintEvent* event) {
  const QImage& paper = Renderer_.Paper();
  QPainter painter(this);
  for (const QRect& exposed : event->region()) {
    const QRect area = exposed & paper.rect();
    if (area.isEmpty()) continue;
    // Only the exposed part is turned into screen pixels, by a plain loop
    // over the grey values (black or white).
    if (Screen_.width() < area.width() || Screen_.height() < area.height())
      Screen_ = QImage(area.size().expandedTo(Screen_.size()), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
      const uchar* source = paper.constScanLine(area.y() + y) + area.x();
      auto* target = reinterpret_cast<QRgb*>(Screen_.scanLine(y));
      for (int x = 0; x < area.width(); ++x) target[x] = qRgb(source[x], source[x], source[x]);
    }
    painter.drawImage(area.topLeft(), Screen_, QRect(QPoint(0, 0), area.size()));
  }
}

void TPrinterPaperWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (DoubleClicked) DoubleClicked();
}

THeliosForm::THeliosForm(SettingsFile& settings, QWidget* parent)
    : QWidget(parent), Settings_(settings) {
  setWindowTitle(Caption());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The printer window never keeps the program running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  ReadSettings();
  ClearPaper();
}

THeliosForm::~THeliosForm() { WriteSettings(); }

void THeliosForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The button bar's place.
  FrontPanel_ = new QWidget(this);
  FrontPanel_->setFixedHeight(FrontPanelHeight);
  layout->addWidget(FrontPanel_);

  PrinterScrollBox_ = new QScrollArea(this);
  PrinterScrollBox_->setFrameShape(QFrame::NoFrame);
  PrinterScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PrinterScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PrinterScrollBox_->setWidgetResizable(false);
  PrinterScrollBox_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PrinterPaper_ = new TPrinterPaperWidget(Renderer_, PrinterScrollBox_);
  PrinterPaper_->DoubleClicked = [this] { PrinterPaperDblClick(); };
  PrinterScrollBox_->setWidget(PrinterPaper_);
  layout->addWidget(PrinterScrollBox_, 1);

  StatusBar_ = new QStatusBar(this);
  StatusBar_->setFixedHeight(StatusBarHeight);
  StatusBar_->setSizeGripEnabled(false);
  layout->addWidget(StatusBar_);

  Renderer_.KeepInView = [this](int paperY, int margin) { KeepRowInView(paperY, margin); };
  Renderer_.PaperChanged = [this](const QRect& changed) { PrinterPaper_->PaperChanged(changed); };

  // Only the height can change.
  setFixedWidth(ClientWidth);
  resize(ClientWidth, ClientHeight);
}

void THeliosForm::ReadSettings() {
  const int left = Settings_.ReadInteger(SettingsSection, "Left", 0);
  const int top = Settings_.ReadInteger(SettingsSection, "Top", 0);
  const int height = Settings_.ReadInteger(SettingsSection, "Height", ClientHeight);
  const int rows = Settings_.ReadInteger(SettingsSection, "Rows", PaperRenderer::DefaultRows);
  move(left, top);
  resize(ClientWidth, height);
  SetRows(rows);
}

void THeliosForm::WriteSettings() {
  // Nobody is left to tell about a failed write while the window goes away.
  Settings_.WriteInteger(SettingsSection, "Left", x());
  Settings_.WriteInteger(SettingsSection, "Top", y());
  Settings_.WriteInteger(SettingsSection, "Height", height());
  Settings_.WriteInteger(SettingsSection, "Rows", Rows());
}

void THeliosForm::SetRows(int rows) {
  Renderer_.SetRows(rows);
  PrinterPaper_->PaperResized();
  ClearPaper();
}

void THeliosForm::ClearPaper() {
  Renderer_.ClearPaper();
  PrinterScrollBox_->verticalScrollBar()->setValue(0);
  PrinterPaper_->update();
}

void THeliosForm::PrinterPaperDblClick() { ClearPaper(); }

void THeliosForm::KeepRowInView(int paperY, int margin) {
  QScrollBar* bar = PrinterScrollBox_->verticalScrollBar();
  bar->setValue(PaperRenderer::ScrollPositionShowing(
      bar->value(), PrinterScrollBox_->viewport()->height(), paperY, margin));
}

void THeliosForm::PrintLine(const HeliosLine& line, HeliosStatusWord& status) {
  Renderer_.PrintLine(line, status);
}

}  // namespace hpil
