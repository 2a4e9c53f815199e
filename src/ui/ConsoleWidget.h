// The console window: a top-level window that paints a ScreenBuffer in a
// monospace font. The loop thread writes to the buffer and at most posts one
// request to bring the window up to date; it never waits for the window. The
// window catches up a few milliseconds later, however much was written
// meanwhile. Closing the window hides it; the next text written shows it again.
#pragma once

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "host/ScreenBuffer.h"

namespace hpil {

class ConsoleWidget : public QWidget, public ScreenObserver {
  Q_OBJECT
 public:
  explicit ConsoleWidget(QWidget* parent = nullptr);
  ~ConsoleWidget() override;

  // The console the program writes to (the display device's view).
  ScreenBuffer& Screen() { return Screen_; }

  static constexpr int RefreshMilliseconds = 15;

  // Any thread: asks the window thread to bring the window up to date.
  void ScreenChanged(bool show) override;
  // Window thread: shows, hides, retitles and repaints as the buffer says.
  void Refresh();
  // A change is waiting for the next Refresh.
  bool RefreshPending() const { return RefreshQueued_; }

  static QFont ConsoleFont();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScreenBuffer Screen_;
  QFont Font_;
  int CellWidth_ = 0;
  int CellHeight_ = 0;
  int Ascent_ = 0;
  QTimer RefreshTimer_;
  std::atomic<bool> RefreshQueued_{false};
  std::atomic<bool> ShowWanted_{false};
};

}  // namespace hpil
