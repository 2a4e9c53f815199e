// The thermal printer window's button bar: the mode switch (Man, Norm,
// Trace), the row count, Start for the system printer, and the Print and Adv
// keys. It only shows the controls and reports what the user did.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace hpil {

// A button that takes no focus and reports the mouse going down and up on
// it, whichever mouse button it is.
class TKeyButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TKeyButton(QWidget* parent);
  std::function<void()> Pressed;
  std::function<void()> Released;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Held_ = false;
};

class THeliosPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int PanelHeight = 33;
  explicit THeliosPanel(QWidget* parent);

  enum class ModeButton { Man, Norm, Trace };
  // A mode button was clicked (its group already shows the new state).
  std::function<void(ModeButton)> ModeClicked;
  // Start was toggled by the user: down or up.
  std::function<void(bool down)> PrinterToggled;
  // Enter in the rows box, with its text.
  std::function<void(const QString& text)> RowsEntered;
  // Esc in the rows box: the caller puts the count back.
  std::function<void()> RowsEscaped;

  QToolButton* ManButton = nullptr;
  QToolButton* NormButton = nullptr;
  QToolButton* TraceButton = nullptr;
  QLabel* RowsLabel = nullptr;
  QLineEdit* RowsEdit = nullptr;
  QToolButton* PrinterButton = nullptr;
  TKeyButton* PrintButton = nullptr;
  TKeyButton* AdvanceButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* AddModeButton(const QString& caption, const QString& hint, int x, ModeButton mode);
  void ModeButtonClicked(QToolButton* button, ModeButton mode);
};

}  // namespace hpil
