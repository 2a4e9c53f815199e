// The console window: a top-level window that paints a ScreenBuffer in a
// monospace font. The loop thread writes to the buffer and at most posts one
// request to bring the window up to date; it never waits for the window. The
// window catches up a few milliseconds later, however much was written
// meanwhile. Closing the window hides it; the next text written shows it again.
// The user may size the window: the type follows, so all 80 x 25 cells stay
// in view on any screen.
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

  // The type at its design size, and the window size that shows it whole.
  static QFont ConsoleFont();
  QSize DesignSize() const { return DesignSize_; }
  // The window has been on the screen at least once in this run.
  bool EverShown() const { return EverShown_; }
  // The pixel size of the type that fills the window best.
  int FontPixelSize() const { return Font_.pixelSize(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The largest type whose 80 x 25 cells fit in size (at least the smallest readable).
  void FitFont(const QSize& size);

  QSize DesignSize_;
  bool EverShown_ = false;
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
