/*
 * A top-level window that paints a ScreenBuffer's 80 x 25 cells in a monospace font sized to fit.
 * The loop thread calls ScreenChanged, which posts at most one request to start a single-shot
 * timer on the window thread. Refresh, 15 ms later, shows, hides, retitles and repaints.
 * paintEvent takes its own snapshot and draws each non-blank cell through the Code Page 437 map,
 * then the cursor. FitFont picks the type size at construction and on every resize.
 */
#include "ui/ConsoleWidget.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "host/CodePage437.h"

namespace hpil {

namespace {
const QColor Background(0, 0, 0);
const QColor Foreground(192, 192, 192);
}  // namespace

QFont ConsoleWidget::ConsoleFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
  font.setFixedPitch(true);
  font.setPixelSize(15);
  font.setKerning(false);
  return font;
}

namespace {
constexpr int SmallestPixelSize = 6;
constexpr int LargestPixelSize = 64;
}  // namespace

ConsoleWidget::ConsoleWidget(QWidget* parent) : QWidget(parent, Qt::Window), Font_(ConsoleFont()) {
  const QFontMetrics metrics(Font_);
  // The design size is measured at the 15-pixel type, from the advance of 'M' and the line height.
  DesignSize_ = QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))) * ScreenBuffer::WindowColumns,
                      std::max(1, metrics.height()) * ScreenBuffer::WindowRows);
  FitFont(DesignSize_);
  setMinimumSize(DesignSize_ / 4);
  resize(DesignSize_);
  setAttribute(Qt::WA_QuitOnClose, false);  // closing only hides it
  setAttribute(Qt::WA_ShowWithoutActivating);  // text arriving does not take the focus
  setAttribute(Qt::WA_OpaquePaintEvent);
  RefreshTimer_.setSingleShot(true);
  RefreshTimer_.setInterval(RefreshMilliseconds);
  connect(&RefreshTimer_, &QTimer::timeout, this, &ConsoleWidget::Refresh);
  Screen_.SetObserver(this);
}

// Detached so the buffer stops calling back into a destroyed window.
ConsoleWidget::~ConsoleWidget() { Screen_.SetObserver(nullptr); }

void ConsoleWidget::ScreenChanged(bool show) {
  // Called for every byte the loop shows: only loads while a request waits.
  if (show && !ShowWanted_.load()) ShowWanted_ = true;
  // The load alone skips the atomic write while a request is already queued; the exchange lets
  // only one caller post.
  if (RefreshQueued_.load() || RefreshQueued_.exchange(true)) return;
  // Queued so the timer is started on the window thread that owns it.
  QMetaObject::invokeMethod(this, [this] { RefreshTimer_.start(); }, Qt::QueuedConnection);
}

void ConsoleWidget::Refresh() {
  // Cleared before the snapshot, so a change that arrives during Refresh queues another one.
  RefreshQueued_ = false;
  if (!Screen_.Allocated()) {
    ShowWanted_ = false;
    hide();
    return;
  }
  const ScreenSnapshot shot = Screen_.Snapshot();
  setWindowTitle(QString::fromLatin1(shot.Title.data(), static_cast<qsizetype>(shot.Title.size())));
  // The exchange consumes the show request, so a window closed afterwards stays hidden until new
  // text asks again.
  if (ShowWanted_.exchange(false) && !isVisible()) show();
  update();
}

void ConsoleWidget::FitFont(const QSize& size) {
  QFont font = ConsoleFont();
  // Sizes are tried from largest down; the first that fits wins. For example, a cell 9 wide and 18
  // high needs 720 x 450 pixels. The smallest size is taken even when it does not fit.
  for (int pixels = LargestPixelSize; pixels >= SmallestPixelSize; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const int width = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const int height = std::max(1, metrics.height());
    if ((width * ScreenBuffer::WindowColumns <= size.width() &&
         height * ScreenBuffer::WindowRows <= size.height()) ||
        pixels == SmallestPixelSize) {
      Font_ = font;
      CellWidth_ = width;
      CellHeight_ = height;
      Ascent_ = metrics.ascent();
      return;
    }
  }
}

void ConsoleWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitFont(size());
  update();
}

void ConsoleWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  EverShown_ = true;
}

void ConsoleWidget::paintEvent(QPaintEvent* /*event*/) {
  const ScreenSnapshot shot = Screen_.Snapshot();
  QPainter painter(this);
  painter.fillRect(rect(), Background);
  if (!shot.Allocated) return;
  painter.setFont(Font_);
  painter.setPen(Foreground);
  for (int row = 0; row < shot.Rows; ++row) {
    for (int column = 0; column < shot.Columns; ++column) {
      const std::uint8_t c = shot.At(column, row);
      // The background is already filled, so blank and zero cells need no drawing.
      if (c == ScreenBuffer::Blank || c == 0) continue;
      painter.drawText(QPoint(column * CellWidth_, row * CellHeight_ + Ascent_),
                       QString(QChar(CodePage437ToUnicode(c))));
    }
  }
  const ConsoleCoord at = shot.Cursor;
  if (shot.CursorInfo.Visible && at.X >= 0 && at.X < shot.Columns && at.Y >= 0 &&
      at.Y < shot.Rows) {
    // The cursor fills its percentage of the cell from the bottom, inverted.
    const int height = std::clamp(
        static_cast<int>(std::lround(shot.CursorInfo.Size * CellHeight_ / 100.0)), 1, CellHeight_);
    // Difference with white inverts what lies beneath, so the text under the cursor stays
    // readable.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(at.X * CellWidth_, (at.Y + 1) * CellHeight_ - height, CellWidth_, height,
                     Qt::white);
  }
}

}  // namespace hpil
