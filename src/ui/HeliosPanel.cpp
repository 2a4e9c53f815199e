/*
 * Lays out the printer window's button bar at fixed pixel positions and passes the user's actions
 * on through callbacks. Man, Norm and Trace behave as one group in which at most one is down and
 * all may be up. Print and Adv are key buttons that report the mouse going down and coming back
 * up, taken once per hold. The rows box reports Enter and Esc through an event filter.
 */
#include "ui/HeliosPanel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace hpil {
namespace {

// The Adv key's small arrow: paper moving up by one line.
QIcon AdvanceArrow() {
  // The arrow is drawn at 10x12 pixels: a shaft 3 wide from y 4 to 12, and a head 10 wide from its
  // tip at (5,0) to its base at y 5.
  QPixmap pixmap(10, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawRect(QRectF(3.5, 4, 3, 8));
  const QPointF head[] = {{0, 5}, {5, 0}, {10, 5}};
  painter.drawPolygon(head, 3);
  return QIcon(pixmap);
}

}  // namespace

// Without focus, a click on the key leaves keyboard focus with the window, where the scroll keys
// work.
TKeyButton::TKeyButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::NoFocus); }

void TKeyButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Pressed is reported once per hold, however many mouse buttons go down.
  if (Held_) return;  // a second mouse button on a held key
  Held_ = true;
  setDown(true);
  if (Pressed) Pressed();
}

void TKeyButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // buttons() holds what is still down after this release. Example: left down, right down
  // (ignored), left up (right still held, ignored), right up reports Released. The base class is
  // never called, so clicked() is not emitted.
  if (!Held_ || event->buttons() != Qt::NoButton) return;  // released once all are up
  Held_ = false;
  setDown(false);
  if (Released) Released();
}

THeliosPanel::THeliosPanel(QWidget* parent) : QWidget(parent) {
  setFixedHeight(PanelHeight);
  ManButton = AddModeButton(tr("Man"), tr("Manual mode ..."), 2, ModeButton::Man);
  NormButton = AddModeButton(tr("Norm"), tr("Normal mode ..."), 46, ModeButton::Norm);
  TraceButton = AddModeButton(tr("Trace"), tr("Trace mode ..."), 90, ModeButton::Trace);
  // Only the look is set, and ModeClicked is not called.
  ManButton->setChecked(true);

  RowsLabel = new QLabel(tr("Rows"), this);
  RowsLabel->move(134, 10);
  RowsLabel->adjustSize();
  RowsEdit = new QLineEdit(this);
  RowsEdit->setGeometry(164, 6, 34, 21);
  RowsEdit->setToolTip(tr("Number of printer rows ..."));
  // Installed so the filter below turns Enter and Esc into the callbacks.
  RowsEdit->setFocusPolicy(Qt::ClickFocus);  // skipped by the Tab key
  RowsEdit->installEventFilter(this);

  PrinterButton = new QToolButton(this);
  PrinterButton->setText(tr("Start"));
  PrinterButton->setToolTip(tr("Start/finish printing on the real printer ..."));
  PrinterButton->setCheckable(true);
  PrinterButton->setFocusPolicy(Qt::NoFocus);
  PrinterButton->setGeometry(202, 4, 48, 25);
  // clicked passes the new checked state: true when the button has just gone down.
  connect(PrinterButton, &QToolButton::clicked, this, [this](bool down) {
    if (PrinterToggled) PrinterToggled(down);
  });

  PrintButton = new TKeyButton(this);
  PrintButton->setText(tr("Print"));
  PrintButton->setToolTip(tr("Print the content of the buffer ..."));
  PrintButton->setGeometry(254, 4, 48, 25);

  AdvanceButton = new TKeyButton(this);
  AdvanceButton->setText(tr("Adv"));
  AdvanceButton->setIcon(AdvanceArrow());
  AdvanceButton->setIconSize(QSize(10, 12));
  AdvanceButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  AdvanceButton->setLayoutDirection(Qt::RightToLeft);  // the arrow right of the text
  AdvanceButton->setToolTip(tr("Advance paper for one line ..."));
  AdvanceButton->setGeometry(306, 4, 48, 25);
}

QToolButton* THeliosPanel::AddModeButton(const QString& caption, const QString& hint, int x,
                                         ModeButton mode) {
  auto* button = new QToolButton(this);
  button->setText(caption);
  button->setToolTip(hint);
  button->setCheckable(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(x, 4, 40, 25);
  connect(button, &QToolButton::clicked, this, [this, button, mode] {
    ModeButtonClicked(button, mode);
  });
  return button;
}

void THeliosPanel::ModeButtonClicked(QToolButton* button, ModeButton mode) {
  // One group that may be all up: a click on the button that is down raises it.
  if (button->isChecked()) {
    for (QToolButton* other : {ManButton, NormButton, TraceButton})
      if (other != button) other->setChecked(false);
  }
  if (ModeClicked) ModeClicked(mode);
}

bool THeliosPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RowsEdit) {
    if (event->type() == QEvent::MouseButtonRelease) {
      // Done on release, after the press has placed the cursor, so the selection is not undone.
      RowsEdit->selectAll();  // clicked: all its text selected
    } else if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (RowsEntered) RowsEntered(RowsEdit->text());
        // Consumed here, so the line edit and the window's own Enter and Esc handling do not see
        // it.
        return true;  // the Enter key is consumed
      }
      if (key->key() == Qt::Key_Escape) {
        if (RowsEscaped) RowsEscaped();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace hpil
