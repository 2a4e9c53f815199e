/*
 * A scroll area that lays items out top to bottom in columns, left to right, and scrolls
 * horizontally by whole columns; the bar's value is the first visible column. Each new item widens
 * the range only when it opens a column, and repaints are gathered by a single-shot timer. The
 * current item is highlighted and set by clicks or SelectLast. The context menu asks for copy or
 * save through signals and toggles names, which changes how many columns fit.
 */
#include "ui/FrameMonitorView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace hpil {

FrameMonitorView::FrameMonitorView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setPageStep(Columns);
  // Repaints while frames pour in are gathered: at most one per 40 ms.
  Repaint_.setSingleShot(true);
  Repaint_.setInterval(40);
  connect(&Repaint_, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
}

QString FrameMonitorView::ItemText(int row) const {
  if (row < 0 || row >= Count()) return {};
  const auto index = static_cast<std::size_t>(row);
  return QString::fromStdString(ShowNames_ ? Items_.NamedText(index) : Items_.Text(index));
}

void FrameMonitorView::SetShowNames(bool show) {
  if (show == ShowNames_) return;
  ShowNames_ = show;
  horizontalScrollBar()->setPageStep(VisibleColumns());
  UpdateScrollRange();
  if (Current_ >= 0) ScrollTo(Current_);
  viewport()->update();
}

int FrameMonitorView::VisibleColumns() const {
  if (!ShowNames_) return Columns;
  // The widest name: a mark, three digits and a numbered mnemonic.
  const int item = fontMetrics().horizontalAdvance(QStringLiteral("*7FF AEP 31")) + 8;
  return std::max(1, viewport()->width() / item);
}

int FrameMonitorView::ItemHeight() const {
  // The font may ask for more than the design height, never less.
  return std::max(DesignItemHeight, fontMetrics().height());
}

int FrameMonitorView::RowsPerColumn() const {
  return std::max(1, viewport()->height() / ItemHeight());
}

int FrameMonitorView::FirstVisibleColumn() const { return horizontalScrollBar()->value(); }

void FrameMonitorView::AddFrame(Frame frame) {
  Items_.AddFrame(frame);
  ItemsChanged();
}

void FrameMonitorView::AddMark(Frame frame) {
  Items_.AddMark(frame);
  ItemsChanged();
}

void FrameMonitorView::SelectLast() {
  const int last = Count() - 1;
  // Without a change no repaint is scheduled.
  if (last < 0 || Current_ == last) return;  // nothing changes: nothing to paint
  Current_ = last;
  ScrollTo(last);
  ScheduleRepaint();
}

void FrameMonitorView::Clear() {
  Items_.Clear();
  Current_ = -1;
  UpdateScrollRange();
  viewport()->update();
}

void FrameMonitorView::ItemsChanged() {
  const int rows = RowsPerColumn();
  // A new column only when the last item opened one.
  if ((Count() - 1) % rows == 0) UpdateScrollRange();
  ScheduleRepaint();
}

void FrameMonitorView::UpdateScrollRange() {
  const int rows = RowsPerColumn();
  // Rounds up: 45 items in 20 rows take 3 columns, and the range ends where the last column is in
  // view.
  const int columns = (Count() + rows - 1) / rows;
  horizontalScrollBar()->setRange(0, std::max(0, columns - VisibleColumns()));
}

// The view moves only when the column is off screen, going right just far enough. For example, row
// 130 in 20-row columns is column 6; with 4 visible from 0 the value becomes 3.
void FrameMonitorView::ScrollTo(int row) {
  const int column = row / RowsPerColumn();
  QScrollBar* bar = horizontalScrollBar();
  if (column < bar->value()) {
    bar->setValue(column);
  } else if (column >= bar->value() + VisibleColumns()) {
    bar->setValue(column - VisibleColumns() + 1);
  }
}

void FrameMonitorView::ScheduleRepaint() {
  if (!Repaint_.isActive()) Repaint_.start();
}

int FrameMonitorView::RowAt(const QPoint& point) const {
  const int columnWidth = std::max(1, viewport()->width() / VisibleColumns());
  const int rows = RowsPerColumn();
  const int row = point.y() / ItemHeight();
  if (point.x() < 0 || point.y() < 0 || row >= rows) return -1;
  // The item index, counted down each column and then across.
  const int index = (FirstVisibleColumn() + point.x() / columnWidth) * rows + row;
  return index < Count() ? index : -1;
}

void FrameMonitorView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int columns = VisibleColumns();
  const int columnWidth = std::max(1, viewport()->width() / columns);
  const int rows = RowsPerColumn();
  const int height = ItemHeight();
  const int first = FirstVisibleColumn();
  const QRect exposed = event->rect();
  // One more column than fits is drawn, so a partly visible column at the right edge is filled.
  for (int c = 0; c <= columns; ++c) {
    const int x = c * columnWidth;
    if (x > exposed.right() || x + columnWidth < exposed.left()) continue;
    for (int r = 0; r < rows; ++r) {
      const int index = (first + c) * rows + r;
      // Indexes only grow from here, so once past the last item nothing more can be drawn.
      if (index >= Count()) return;
      const QRect cell(x, r * height, columnWidth, height);
      if (!cell.intersects(exposed)) continue;
      if (index == Current_) {
        painter.fillRect(cell, palette().brush(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
      } else {
        painter.setPen(palette().color(QPalette::Text));
      }
      painter.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ItemText(index));
    }
  }
}

void FrameMonitorView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  horizontalScrollBar()->setPageStep(VisibleColumns());
  UpdateScrollRange();
  if (Current_ >= 0) ScrollTo(Current_);
}

// Cells are laid out from the scroll value, so the whole viewport is redrawn rather than shifted.
void FrameMonitorView::scrollContentsBy(int, int) { viewport()->update(); }

void FrameMonitorView::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if (row >= 0 && event->button() == Qt::LeftButton) {
    Current_ = row;
    viewport()->update();
  }
  // The base class still sees the press after selection.
  QAbstractScrollArea::mousePressEvent(event);
}

void FrameMonitorView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void FrameMonitorView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"));
  QAction* save = menu.addAction(tr("Save &As…"));
  menu.addSeparator();
  QAction* names = menu.addAction(tr("Show &Names"));
  names->setCheckable(true);
  names->setChecked(ShowNames_);
  copy->setEnabled(Count() > 0);
  save->setEnabled(Count() > 0);
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy) emit CopyRequested();
  if (chosen == save) emit SaveAsRequested();
  // exec has already toggled the checkable action, so isChecked holds the new choice.
  if (chosen == names) SetShowNames(names->isChecked());
}

}  // namespace hpil
