/*
 * Shows the thermal printer's window and its paper: the form builds the panel, a vertical scroll
 * box holding the paper widget, and a status bar, then wires them to the key handler, the renderer
 * and the system-printer copy. Lines enter through PrintLine. The renderer draws them and calls
 * back with the changed rectangle, which the paper widget gathers and repaints, and with a row to
 * keep in view, which moves the scroll bar. The Start button begins or ends a page job under a
 * driver pause, and the right mouse button saves the paper as a BMP or PNG file.
 */
#include "ui/HeliosForm.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "host/PagePrintJob.h"
#include "ui/HeliosPanel.h"
#include "ui/WindowPlacement.h"

namespace hpil {

namespace {

constexpr const char* ImageFilters = "Windows Bitmap (*.bmp)|*.bmp|PNG image (*.png)|*.png";

// Writes the whole paper; the file is replaced only once it is complete.
bool WritePaperImage(const QImage& paper, const QString& fileName, bool png, QString& error) {
  // QSaveFile writes to a temporary file and only commit() puts it in place of fileName, so a
  // failed or cancelled save leaves an older file of that name as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  if (!paper.save(&file, png ? "PNG" : "BMP")) {
    // The encoder can fail with no device error; the fixed text keeps the message from being
    // empty.
    error = file.error() != QFileDevice::NoError ? file.errorString()
                                                  : QStringLiteral("The image could not be encoded.");
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

int RowCountFromText(const QString& text, int current) {
  bool ok = false;
  // toLongLong accepts values beyond int, so any such number is handed to ValidRows rather than
  // being cut to int first. Example: " 64 " gives 64, while "abc" or "" keeps current.
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) return current;
  return PaperRenderer::ValidRows(n);  // 0 or negative: 128
}

TPrinterPaperWidget::TPrinterPaperWidget(const PaperRenderer& renderer, QWidget* parent)
    : QWidget(parent), Renderer_(renderer) {
  // The paint handler covers every exposed pixel that lies on the paper, and the widget has the
  // paper's fixed size, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(tr("Double-click to clear"));
  RepaintTimer_.setSingleShot(true);
  RepaintTimer_.setInterval(RepaintDelayMs);
  connect(&RepaintTimer_, &QTimer::timeout, this, [this] { RepaintChanged(); });
  // Sizes the widget to the paper before the scroll area shows it.
  PaperResized();
}

void TPrinterPaperWidget::PaperResized() { setFixedSize(Renderer_.Paper().size()); }

void TPrinterPaperWidget::PaperChanged(const QRect& changed) {
  // Lines can come much faster than a screen shows them: gather the changes
  // and repaint them together a moment later.
  Changed_ += changed;
  // The timer is only started, never restarted, so a steady flow of lines still repaints about
  // every RepaintDelayMs milliseconds rather than waiting for a pause.
  if (!RepaintTimer_.isActive()) RepaintTimer_.start();
}

void TPrinterPaperWidget::RepaintChanged() {
  update(Changed_);
  // The next burst of changes starts from an empty region.
  Changed_ = QRegion();
}

void TPrinterPaperWidget::paintEvent(QPaintEvent* event) {
  const QImage& paper = Renderer_.Paper();
  QPainter painter(this);
  for (const QRect& exposed : event->region()) {
    const QRect area = exposed & paper.rect();
    // A region rectangle can reach past the paper. Clipping it keeps the scan-line reads inside
    // the image.
    if (area.isEmpty()) continue;
    // Only the exposed part is turned into screen pixels, by a plain loop
    // over the grey values (black or white).
    if (Screen_.width() < area.width() || Screen_.height() < area.height())
      Screen_ = QImage(area.size().expandedTo(Screen_.size()), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
      // The source is read as one byte per pixel, so the paper must be an 8-bit grey image.
      const uchar* source = paper.constScanLine(area.y() + y) + area.x();
      auto* target = reinterpret_cast<QRgb*>(Screen_.scanLine(y));
      for (int x = 0; x < area.width(); ++x) target[x] = qRgb(source[x], source[x], source[x]);
    }
    painter.drawImage(area.topLeft(), Screen_, QRect(QPoint(0, 0), area.size()));
  }
}

void TPrinterPaperWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Accepted so the click does not reach the scroll area behind.
  event->accept();
  if (event->button() == Qt::LeftButton && DoubleClicked) DoubleClicked();
}

void TPrinterPaperWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A release outside the widget, after dragging away, saves nothing.
  if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint()) &&
      RightReleased)
    RightReleased();
}

THeliosForm::THeliosForm(SettingsFile& settings, const HeliosFormServices& services,
                         QWidget* parent)
    : QWidget(parent),
      Settings_(settings),
      Services_(services),
      Keys_(services.State ? *services.State : OwnState_, services.Loop) {
  setWindowTitle(Caption());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The printer window never keeps the program running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  // The small type of the window's design, as in the main window.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  // The window takes the keys that its controls leave (the scroll keys, Esc).
  setFocusPolicy(Qt::StrongFocus);
  // The controls must exist before ReadSettings, whose SetRows resizes the paper widget and writes
  // to the rows box.
  BuildControls();
  ReadSettings();
  ClearPaper();
}

THeliosForm::~THeliosForm() {
  // Runs while the child widgets still exist (QWidget deletes them later), so AbortRealPrint can
  // still reset the Start button.
  AbortRealPrint();
  WriteSettings();
}

QString THeliosForm::StatusNotice() {
  return tr("Double-click the paper to clear it, right-click to save it.");
}

void THeliosForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FrontPanel_ = new THeliosPanel(this);
  layout->addWidget(FrontPanel_);
  FrontPanel_->ModeClicked = [this](THeliosPanel::ModeButton button) {
    using Mode = HeliosKeys::Mode;
    // Man, Norm and Trace map one to one onto Manual, Normal and Trace. The mode is sent whether
    // the clicked button ended up down or up.
    Keys_.ModeClicked(button == THeliosPanel::ModeButton::Man    ? Mode::Manual
                      : button == THeliosPanel::ModeButton::Norm ? Mode::Normal
                                                                 : Mode::Trace);
  };
  FrontPanel_->PrintButton->Pressed = [this] { Keys_.PrintPressed(); };
  FrontPanel_->PrintButton->Released = [this] { Keys_.PrintReleased(); };
  FrontPanel_->AdvanceButton->Pressed = [this] { Keys_.AdvancePressed(); };
  FrontPanel_->AdvanceButton->Released = [this] { Keys_.AdvanceReleased(); };
  FrontPanel_->PrinterToggled = [this](bool down) { PrinterButtonClick(down); };
  FrontPanel_->RowsEntered = [this](const QString& text) { RowsEditEnter(text); };
  FrontPanel_->RowsEscaped = [this] { RowsEditEscape(); };

  PrinterScrollBox_ = new QScrollArea(this);
  PrinterScrollBox_->setFrameShape(QFrame::NoFrame);
  PrinterScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PrinterScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Not resizable, so the paper keeps the fixed size PaperResized gives it. The fixed window width
  // is why there is no horizontal bar.
  PrinterScrollBox_->setWidgetResizable(false);
  PrinterScrollBox_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The window handles the scroll keys itself.
  PrinterScrollBox_->setFocusPolicy(Qt::NoFocus);
  PrinterScrollBox_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  PrinterPaper_ = new TPrinterPaperWidget(Renderer_, PrinterScrollBox_);
  PrinterPaper_->DoubleClicked = [this] { PrinterPaperDblClick(); };
  PrinterPaper_->RightReleased = [this] { PrinterPaperSave(); };
  PrinterScrollBox_->setWidget(PrinterPaper_);
  // Stretch 1 gives any change of window height to the paper view alone.
  layout->addWidget(PrinterScrollBox_, 1);

  StatusBar_ = new QStatusBar(this);
  StatusBar_->setFixedHeight(StatusBarHeight);
  StatusBar_->setSizeGripEnabled(false);
  StatusBar_->showMessage(StatusNotice());
  layout->addWidget(StatusBar_);

  Renderer_.KeepInView = [this](int paperY, int margin) { KeepRowInView(paperY, margin); };
  Renderer_.PaperChanged = [this](const QRect& changed) { PrinterPaper_->PaperChanged(changed); };
  // From here on, each line the renderer draws is also offered to Copy_, which passes it on only
  // while a job has been started on it.
  Renderer_.SetLineCopy(&Copy_);

  // Only the height can change.
  setFixedWidth(ClientWidth);
  resize(ClientWidth, ClientHeight);
}

void THeliosForm::ReadSettings() {
  const int left = Settings_.ReadInteger(SettingsSection, "Left", 0);
  const int top = Settings_.ReadInteger(SettingsSection, "Top", 0);
  const int height = Settings_.ReadInteger(SettingsSection, "Height", ClientHeight);
  const int rows = Settings_.ReadInteger(SettingsSection, "Rows", PaperRenderer::DefaultRows);
  ImageFolder_ = QString::fromStdString(Settings_.ReadText(SettingsSection, "ImageFolder", ""));
  // The saved place only where it is on a screen now; never taller than the screen.
  PlaceWindowOnScreen(this, QPoint(left, top), QSize(ClientWidth, height));
  // SetRows also fills the rows box and clears the paper.
  SetRows(rows);
}

void THeliosForm::WriteSettings() {
  // Nobody is left to tell about a failed write while the window goes away.
  Settings_.WriteInteger(SettingsSection, "Left", x());
  Settings_.WriteInteger(SettingsSection, "Top", y());
  Settings_.WriteInteger(SettingsSection, "Height", height());
  Settings_.WriteInteger(SettingsSection, "Rows", Rows());
  // An empty folder is not written, so a stored folder stays as it is.
  if (!ImageFolder_.isEmpty()) Settings_.WriteText(SettingsSection, "ImageFolder", ImageFolder_.toStdString());
}

QString THeliosForm::OfferedImageFile() const {
  // Once a file has been chosen, even one that then failed to save, it is offered again.
  if (!LastImageFile_.isEmpty()) return LastImageFile_;
  QString folder = ImageFolder_;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QString::fromStdString(Services_.DataFolder);
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString name =
      QStringLiteral("printout-%1.bmp").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  return QDir(folder).filePath(name);
}

void THeliosForm::ShowRows() {
  FrontPanel_->RowsEdit->setText(QString::number(Rows()));
  // Selected so that the next typing replaces the number instead of adding to it.
  FrontPanel_->RowsEdit->selectAll();
}

void THeliosForm::SetRows(int rows) {
  Renderer_.SetRows(rows);
  PrinterPaper_->PaperResized();
  ShowRows();
  ClearPaper();
}

void THeliosForm::ClearPaper() {
  Renderer_.ClearPaper();
  PrinterScrollBox_->verticalScrollBar()->setValue(0);
  PrinterPaper_->update();
}

void THeliosForm::PrinterPaperDblClick() { ClearPaper(); }

void THeliosForm::RowsEditEnter(const QString& text) {
  const int rows = RowCountFromText(text, Rows());
  // The paper is resized only when the count really changes, but it is cleared either way.
  // Example: with 128 rows, typing "x" keeps 128, shows 128 again and still clears.
  if (rows != Rows()) {
    Renderer_.SetRows(rows);
    PrinterPaper_->PaperResized();
  }
  ShowRows();
  // While the rows box has focus the window ignores scroll keys, so focus returns to the window.
  setFocus();  // away from the box
  ClearPaper();
}

void THeliosForm::RowsEditEscape() {
  ShowRows();
  setFocus();
}

void THeliosForm::ShowError(const std::string& text) {
  // With no desktop the message is dropped.
  if (Services_.Desktop) Services_.Desktop->ShowMessage(text);
}

void THeliosForm::PrinterPaperSave() {
  if (!Services_.Desktop) return;
  FileDialogRequest request;
  request.Title = "Save Printer Image";
  request.DefaultExtension = "bmp";
  request.Filter = ImageFilters;
  request.InitialName = OfferedImageFile().toStdString();
  const std::optional<SaveFileChoice> choice = Services_.Desktop->AskSaveFileName(request);
  if (!choice) return;
  LastImageFile_ = QString::fromStdString(choice->FileName);
  // The name's own extension decides, else the filter chosen.
  const QString suffix = QFileInfo(LastImageFile_).suffix().toLower();
  const bool png = suffix == QLatin1String("png") ||
                   (suffix != QLatin1String("bmp") && choice->FilterIndex == 1);
  QString error;
  if (!WritePaperImage(Renderer_.Paper(), LastImageFile_, png, error)) {
    ShowError(QStringLiteral("Cannot save %1: %2").arg(LastImageFile_, error).toStdString());
    return;
  }
  // The folder is remembered only after a complete save.
  ImageFolder_ = QFileInfo(LastImageFile_).absolutePath();
}

void THeliosForm::RaisePrinterButton() { FrontPanel_->PrinterButton->setChecked(false); }

void THeliosForm::PrinterButtonClick(bool down) {
  // No line is drawn while the job begins or ends.
  const DriverPause pause(Services_.Loop);
  if (down) {
    // A second press while a job runs changes nothing.
    if (Job_) return;
    PagePrintJobFactory::Begun begun;
    if (Services_.PageJobs) begun = Services_.PageJobs->BeginPageJob(Caption().toStdString());
    if (!begun.Job) {
      // No job began, so the button goes back up to match.
      RaisePrinterButton();
      if (!begun.Error.empty()) ShowError(begun.Error);
      return;
    }
    Job_ = std::move(begun.Job);
    Copy_.Start(*Job_);
    return;
  }
  if (!Job_) return;
  // Stopped before the job ends, so no line goes to a job that is finishing.
  Copy_.Stop();
  // Job_ is already empty even if End fails; the job object is destroyed when this function
  // returns.
  std::unique_ptr<PagePrintJob> job = std::move(Job_);
  std::string error;
  if (!job->End(error)) ShowError(error);
}

void THeliosForm::AbortRealPrint() {
  // Stopped even when there is no job; the button is raised in every case.
  Copy_.Stop();
  if (Job_) {
    Job_->Abort();
    Job_.reset();
  }
  RaisePrinterButton();
  FrontPanel_->PrinterButton->setText(tr("Start"));
}

void THeliosForm::KeepRowInView(int paperY, int margin) {
  QScrollBar* bar = PrinterScrollBox_->verticalScrollBar();
  // QScrollBar clamps the value to its range, so a position past either end simply stops there.
  bar->setValue(PaperRenderer::ScrollPositionShowing(
      bar->value(), PrinterScrollBox_->viewport()->height(), paperY, margin));
}

bool THeliosForm::ScrollKey(int key, bool control) {
  QScrollBar* bar = PrinterScrollBox_->verticalScrollBar();
  const int p = bar->value();
  // The print position at the bottom of the view.
  const int printRow = PaperY() + 4 - PrinterScrollBox_->height();
  switch (key) {
    case Qt::Key_PageUp:
      // 128 pixels a page and 16 a line. Values beyond the range are clamped by the scroll bar.
      bar->setValue(control ? 0 : p - 128);
      return true;
    case Qt::Key_PageDown:
      bar->setValue(control ? printRow : p + 128);
      return true;
    case Qt::Key_End:
      // Without Control this goes past the end and is clamped to the bottom of the paper.
      bar->setValue(control ? printRow : Renderer_.PaperHeight());
      return true;
    case Qt::Key_Home:
      bar->setValue(0);
      return true;
    case Qt::Key_Up:
      bar->setValue(p - 16);
      return true;
    case Qt::Key_Down:
      bar->setValue(p + 16);
      return true;
    default:
      return false;
  }
}

void THeliosForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();  // hides; the window and its paper stay
    return;
  }
  // While the rows box has focus, arrows, Home and End edit its text instead of scrolling.
  if (!FrontPanel_->RowsEdit->hasFocus() &&
      ScrollKey(event->key(), event->modifiers() & Qt::ControlModifier))
    return;
  QWidget::keyPressEvent(event);
}

void THeliosForm::PrintLine(const HeliosLine& line, HeliosStatusWord& status) {
  // The renderer's callbacks then report the changed area and the row to keep in view.
  Renderer_.PrintLine(line, status);
}

}  // namespace hpil
