/*
 * Shows a row of status parts: each part is a selectable label, with an optional copy button and a
 * sunken separator before every part but the first. When the bar is too narrow, only the paths
 * inside the labels are shortened. SetParts stores the parts, keeps the widgets of topics that
 * stay, deletes those of topics that are gone, rebuilds the layout in part order and calls Fit;
 * resizeEvent calls Fit again. Fit subtracts what the bar needs besides the paths (FixedWidth)
 * from its width and divides the rest among the paths. The bar filters its labels' events, so
 * their context menus and Ctrl+C copy either the selection or the part's copy text.
 */
#include "ui/StatusPartsBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

namespace hpil {
namespace {

// Gap between neighbouring widgets in the layout; FixedWidth counts the same value once per gap,
// so the two must agree.
constexpr int Spacing = 6;
constexpr int LabelSlack = 4;    // a label's own margins around its text
constexpr int PathReadable = 24;  // characters a shortened path keeps at least

// Two overlapping sheets, for a desktop without an icon theme.
QIcon CopyIcon() {
  // A theme icon is used when the desktop has one; the drawn 12×12 fallback matches the icon size
  // set on the copy buttons.
  QIcon themed = QIcon::fromTheme(QStringLiteral("edit-copy"));
  if (!themed.isNull()) return themed;
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(64, 64, 64));
  painter.setBrush(Qt::white);
  painter.drawRect(0, 0, 7, 8);
  painter.drawRect(4, 3, 7, 8);
  return QIcon(pixmap);
}

// An empty text measures 0 without asking the metrics.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
  return text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
}

}  // namespace

// The layout starts with only a stretch, and SetParts replaces all of its items. An ignored
// horizontal size policy lets the window shrink the bar below its labels' widths, and Fit then
// copes by eliding.
StatusPartsBar::StatusPartsBar(QWidget* parent) : QWidget(parent) {
  Layout_ = new QHBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(Spacing);
  Layout_->addStretch(1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// A linear search that returns the first entry with this topic; SetParts clears the topic of
// entries it has taken over, so they no longer match a non-empty topic.
StatusPartsBar::Shown* StatusPartsBar::Find(const QString& topic) {
  for (Shown& shown : Shown_)
    if (shown.Topic == topic) return &shown;
  return nullptr;
}

const StatusPartsBar::Shown* StatusPartsBar::Find(const QString& topic) const {
  for (const Shown& shown : Shown_)
    if (shown.Topic == topic) return &shown;
  return nullptr;
}

QLabel* StatusPartsBar::Label(const QString& topic) const {
  const Shown* shown = Find(topic);
  return shown ? shown->Label : nullptr;
}

QToolButton* StatusPartsBar::CopyButton(const QString& topic) const {
  const Shown* shown = Find(topic);
  return shown ? shown->Copy : nullptr;
}

// Label and separator are children of the bar; the copy button is left to SetParts. The event
// filter routes the label's context menu and key presses to eventFilter.
StatusPartsBar::Shown StatusPartsBar::MakePart(const QString& topic) {
  Shown shown;
  shown.Topic = topic;
  shown.Label = new QLabel(this);
  shown.Label->setObjectName(QStringLiteral("StatusPart_") + topic);
  shown.Label->setTextFormat(Qt::PlainText);
  shown.Label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A click to select takes the focus, so that Ctrl+C reaches the part.
  shown.Label->setFocusPolicy(Qt::ClickFocus);
  shown.Label->setContextMenuPolicy(Qt::DefaultContextMenu);
  shown.Label->installEventFilter(this);
  shown.Separator = new QFrame(this);
  static_cast<QFrame*>(shown.Separator)->setFrameShape(QFrame::VLine);
  static_cast<QFrame*>(shown.Separator)->setFrameShadow(QFrame::Sunken);
  return shown;
}

// For each part, the old entry with the same topic is copied into kept, and its topic is cleared
// in Shown_. The deletion loop then skips that entry, and a duplicate topic later in the list gets
// fresh widgets instead of sharing the same label.
void StatusPartsBar::SetParts(const std::vector<StatusPart>& parts) {
  Parts_ = parts;
  std::vector<Shown> kept;
  for (const StatusPart& part : Parts_) {
    Shown* old = Find(part.Topic);
    Shown shown = old ? *old : MakePart(part.Topic);
    if (old) old->Topic.clear();  // taken over
    // A button is created only when a part gains copy text and deleted when it loses it. The
    // tooltip is set again below in every case, because the copy text may change while the button
    // stays. The click lambda captures the topic, not an index, so after a reorder the button
    // still copies its own part.
    if (!part.CopyText.isEmpty() && !shown.Copy) {
      shown.Copy = new QToolButton(this);
      shown.Copy->setAutoRaise(true);
      shown.Copy->setIcon(CopyIcon());
      shown.Copy->setIconSize(QSize(12, 12));
      shown.Copy->setFixedSize(16, 16);
      shown.Copy->setFocusPolicy(Qt::NoFocus);
      shown.Copy->setToolTip(tr("Copy %1").arg(part.CopyText));
      const QString topic = part.Topic;
      connect(shown.Copy, &QToolButton::clicked, this, [this, topic] { CopyPart(topic); });
    } else if (part.CopyText.isEmpty() && shown.Copy) {
      delete shown.Copy;
      shown.Copy = nullptr;
    }
    if (shown.Copy) shown.Copy->setToolTip(tr("Copy %1").arg(part.CopyText));
    shown.Label->setToolTip(part.Full());
    kept.push_back(shown);
  }
  // Entries whose topics are still set belong to topics missing from the new parts, so their
  // widgets are deleted.
  for (Shown& gone : Shown_) {
    if (gone.Topic.isEmpty()) continue;  // taken over by a part
    delete gone.Label;
    delete gone.Copy;
    delete gone.Separator;
  }
  Shown_ = std::move(kept);
  // Laid out again in the order of the parts.
  while (QLayoutItem* item = Layout_->takeAt(0)) delete item;
  for (std::size_t i = 0; i < Shown_.size(); ++i) {
    const Shown& shown = Shown_[i];
    // The first part's separator is hidden and left out of the layout; if the parts are reordered,
    // it may be shown again.
    shown.Separator->setVisible(i > 0);
    if (i > 0) Layout_->addWidget(shown.Separator);
    Layout_->addWidget(shown.Label);
    if (shown.Copy) Layout_->addWidget(shown.Copy);
  }
  Layout_->addStretch(1);
  // Fit runs after the layout is rebuilt so that new labels get their text now, not at the next
  // resize.
  Fit();
}

// Joins the whole texts, never the shortened ones shown in the labels.
QString StatusPartsBar::Text() const {
  QStringList texts;
  for (const StatusPart& part : Parts_) texts << part.Full();
  return texts.join(QStringLiteral("  —  "));
}

// Each part counts its prefix and suffix plus LabelSlack, 16 px for a copy button (its fixed size)
// and 2 px for a separator, plus Spacing per gap. Example: two parts, the second with copy text,
// make four widgets and three gaps, so the spacing is 18 px. The trailing stretch is not counted.
int StatusPartsBar::FixedWidth() const {
  const QFontMetrics metrics = fontMetrics();
  int width = 0;
  int widgets = 0;
  for (std::size_t i = 0; i < Parts_.size(); ++i) {
    const StatusPart& part = Parts_[i];
    width += TextWidth(metrics, part.Prefix) + TextWidth(metrics, part.Suffix) + LabelSlack;
    ++widgets;
    if (!part.CopyText.isEmpty()) {
      width += 16;
      ++widgets;
    }
    if (i > 0) {
      width += 2;
      ++widgets;
    }
  }
  return width + Spacing * std::max(0, widgets - 1);
}

int StatusPartsBar::FullWidth() const {
  const QFontMetrics metrics = fontMetrics();
  int width = FixedWidth();
  for (const StatusPart& part : Parts_) width += TextWidth(metrics, part.Path);
  return width;
}

int StatusPartsBar::LeastWidth() const {
  const QFontMetrics metrics = fontMetrics();
  // A path shorter than 24 average characters counts at its whole width.
  const int readable = metrics.averageCharWidth() * PathReadable;
  int width = FixedWidth();
  for (const StatusPart& part : Parts_) width += std::min(TextWidth(metrics, part.Path), readable);
  return width;
}

// Three cases: with no excess every path stays whole; when the excess fits within the total spare,
// each path gives up a share in proportion to its own spare; otherwise the room is split in
// proportion to the full widths. Example: room 300, full widths 200 and 180, least widths 150 and
// 150. The spare is 80 and the excess 80, so the shares are 50 and 30, and both paths become 149
// px. With room 200 instead, the excess exceeds the spare, and the paths get 105 and 94 px.
void StatusPartsBar::Fit() {
  const QFontMetrics metrics = fontMetrics();
  const int readable = metrics.averageCharWidth() * PathReadable;
  std::vector<int> full, least;
  int fullSum = 0, spare = 0;
  for (const StatusPart& part : Parts_) {
    full.push_back(TextWidth(metrics, part.Path));
    least.push_back(std::min(full.back(), readable));
    fullSum += full.back();
    spare += full.back() - least.back();
  }
  // Never negative, so a bar narrower than its fixed parts gives the paths zero room.
  const int room = std::max(0, width() - FixedWidth());
  const int excess = fullSum - room;
  for (std::size_t i = 0; i < Parts_.size(); ++i) {
    const StatusPart& part = Parts_[i];
    int pathWidth = full[i];
    if (excess > 0) {
      if (excess <= spare) {
        // Every path gives up its share of what it can spare, a pixel more for
        // the rounding; a path with nothing to spare stays whole.
        const long long share = spare > 0 ? static_cast<long long>(excess) * (full[i] - least[i]) / spare : 0;
        if (full[i] > least[i]) pathWidth = full[i] - static_cast<int>(share) - 1;
      } else {
        // Not even the readable ends fit: the paths share the room left.
        pathWidth = fullSum > 0 ? static_cast<int>(static_cast<long long>(room) * full[i] / fullSum) : 0;
      }
    }
    // ElideMiddle keeps the start and the end of the path; a path given at least its full width is
    // kept as it stands.
    const QString path = pathWidth >= full[i] ? part.Path
                                              : metrics.elidedText(part.Path, Qt::ElideMiddle, std::max(0, pathWidth));
    QLabel* label = Shown_[i].Label;
    const QString text = part.Prefix + path + part.Suffix;
    // Only a changed text is set, so a resize that keeps the text leaves the label untouched.
    if (label->text() != text) label->setText(text);
    // The label's width is fixed to its text plus LabelSlack, matching what FixedWidth counted for
    // it.
    label->setFixedWidth(TextWidth(metrics, text) + LabelSlack);
  }
}

void StatusPartsBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The room depends on width(), so every resize fits the paths again.
  Fit();
}

// Looks the part up at click time, so the copy text comes from the latest SetParts; nothing
// happens if the part no longer offers copy text.
void StatusPartsBar::CopyPart(const QString& topic) const {
  for (const StatusPart& part : Parts_)
    if (part.Topic == topic && !part.CopyText.isEmpty()) QApplication::clipboard()->setText(part.CopyText);
}

// Maps the watched label back to its entry and then, by topic, to its part; events for anything
// else go to the base filter.
bool StatusPartsBar::eventFilter(QObject* watched, QEvent* event) {
  const Shown* shown = nullptr;
  for (const Shown& s : Shown_)
    if (s.Label == watched) shown = &s;
  const StatusPart* part = nullptr;
  for (const StatusPart& p : Parts_)
    if (shown && p.Topic == shown->Topic) part = &p;
  if (part == nullptr) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QMenu menu(shown->Label);
    QAction* copy = menu.addAction(tr("&Copy"));
    const QString selected = shown->Label->selectedText();
    // In the menu, the part's copy text wins over the selection, while Ctrl+C below prefers the
    // selection.
    copy->setEnabled(!part->CopyText.isEmpty() || !selected.isEmpty());
    if (menu.exec(menuEvent->globalPos()) == copy)
      QApplication::clipboard()->setText(!part->CopyText.isEmpty() ? part->CopyText : selected);
    // Consumed, so the label's own context menu does not appear as well.
    return true;
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    // The selection when there is one, else what the part offers.
    const QString selected = shown->Label->selectedText();
    const QString text = !selected.isEmpty() ? selected : part->CopyText;
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    // Ctrl+C is consumed even when there is nothing to copy.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace hpil
