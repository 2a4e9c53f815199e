// The frame monitor list: items flow down the first column and then into the
// next, twelve columns across the width, scrolling sideways a column at a
// time. Appending costs the same however long the list is: only the visible
// columns are painted, and repaints are gathered into a few per second.
// A double-click anywhere asks for the list to be cleared; the context menu
// offers Copy and Save As… of the trace, and Show Names, which lists each
// frame with its name ("421 LAD 1") in fewer, wider columns.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

#include "ui/FrameMonitorList.h"

namespace hpil {

class FrameMonitorView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int Columns = 12;  // of plain hexadecimal items
  static constexpr int DesignItemHeight = 13;

  explicit FrameMonitorView(QWidget* parent = nullptr);

  const FrameMonitorList& Items() const { return Items_; }
  int Count() const { return static_cast<int>(Items_.Count()); }
  QString ItemText(int row) const;
  int CurrentRow() const { return Current_; }

  void AddFrame(Frame frame);
  void AddMark(Frame frame);
  // Makes the last item the current one and scrolls to it.
  void SelectLast();
  void Clear();

  // Each item with the frame's name beside it; plain hexadecimal when off.
  void SetShowNames(bool show);
  bool ShowNames() const { return ShowNames_; }
  // The columns across the width: 12, or as many as named items fit.
  int VisibleColumns() const;

  int ItemHeight() const;
  int RowsPerColumn() const;
  int FirstVisibleColumn() const;
  // The row under a point of the viewport, or -1.
  int RowAt(const QPoint& point) const;

 signals:
  void DoubleClicked();
  void CopyRequested();
  void SaveAsRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void ItemsChanged();
  void UpdateScrollRange();
  void ScrollTo(int row);
  void ScheduleRepaint();

  FrameMonitorList Items_;
  int Current_ = -1;
  bool ShowNames_ = false;
  QTimer Repaint_;
};

}  // namespace hpil
