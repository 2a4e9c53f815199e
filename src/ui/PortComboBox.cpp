/*
 * Keeps a combo box of port names in a fixed order and flags the names whose device is missing.
 * Ordered builds that order, and Fill turns it into items carrying AbsentRole and a grey
 * foreground. RefreshEntries, SelectName and showPopup each feed Fill the fixed names merged with
 * the discovery result. Shown_ and ShownAbsent_ record the last fill so that an unchanged list is
 * only reselected, and Fill blocks signals throughout.
 */
#include "ui/PortComboBox.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>
#include <QStyledItemDelegate>
#include <algorithm>

#include "host/PortList.h"

namespace hpil {
namespace {

// The open list adds "(absent)" to an entry whose device is not there.
class PortEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Reads the same AbsentRole flag as EntryLabel, so the open list and EntryLabel give the same
    // text.
    if (index.data(PortComboBox::AbsentRole).toBool())
      option->text = PortComboBox::tr("%1 (absent)").arg(option->text);
  }
};

}  // namespace

PortComboBox::PortComboBox(std::vector<std::string> fixed, QWidget* parent, PortPresence presence)
    : QComboBox(parent), Fixed_(std::move(fixed)), Presence_(std::move(presence)) {
  // Starts with the fixed names only and the first one selected; showPopup asks the discovery
  // function when the list opens.
  Fill(Fixed_, Fixed_.empty() ? std::string() : Fixed_.front());
}

std::vector<std::string> PortComboBox::Entries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < count(); ++i) entries.push_back(itemText(i).toStdString());
  return entries;
}

QString PortComboBox::EntryLabel(int index) const {
  return EntryAbsent(index) ? tr("%1 (absent)").arg(itemText(index)) : itemText(index);
}

std::vector<std::string> PortComboBox::Ordered(std::vector<std::string> entries,
                                               const std::string& current) const {
  // A current name that is not among the entries is appended, so it stays selectable.
  if (!current.empty() && std::find(entries.begin(), entries.end(), current) == entries.end())
    entries.push_back(current);
  const std::size_t fixedCount = std::min(Fixed_.size(), entries.size());
  // Only the entries after the fixed ones move: present ones come first, and each group keeps its
  // order. For example, fixed TCP with COM3 absent, COM4 present and current COM9 absent gives
  // TCP, COM4, COM3, COM9.
  std::stable_partition(entries.begin() + static_cast<std::ptrdiff_t>(fixedCount), entries.end(),
                        [this](const std::string& name) { return Present(name); });
  return entries;
}

void PortComboBox::Fill(const std::vector<std::string>& entries, const std::string& current) {
  const std::vector<std::string> ordered = Ordered(entries, current);
  std::vector<bool> absent;
  for (const std::string& name : ordered) absent.push_back(!Present(name));
  // With the same names, the same absent flags and no items added elsewhere, a rebuild would
  // change nothing, so only the selection moves.
  if (ordered == Shown_ && absent == ShownAbsent_ && count() == static_cast<int>(ordered.size())) {
    const QSignalBlocker quiet(this);
    // findText gives -1 for a name that is not listed, which leaves no entry selected.
    setCurrentIndex(findText(QString::fromStdString(current), Qt::MatchExactly));
    return;
  }
  const QSignalBlocker quiet(this);
  clear();
  // Absent entries borrow the palette's disabled text colour.
  const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    addItem(QString::fromStdString(ordered[i]));
    if (absent[i]) {
      const int at = count() - 1;
      setItemData(at, true, AbsentRole);
      setItemData(at, grey, Qt::ForegroundRole);
    }
  }
  Shown_ = ordered;
  ShownAbsent_ = absent;
  setCurrentIndex(findText(QString::fromStdString(current), Qt::MatchExactly));
}

void PortComboBox::RefreshEntries() {
  // Without a discovery function, only the fixed names and the current one are listed.
  const std::vector<std::string> found = Discovery_ ? Discovery_() : std::vector<std::string>();
  Fill(MergePortEntries(Fixed_, found), CurrentName());
}

void PortComboBox::SelectName(const std::string& name) {
  const int at = findText(QString::fromStdString(name), Qt::MatchExactly);
  if (at >= 0) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(at);
    return;
  }
  // Fill with name as current appends it through Ordered and selects it, again without a change
  // signal.
  Fill(MergePortEntries(Fixed_, Discovery_ ? Discovery_() : std::vector<std::string>()), name);
}

QSize PortComboBox::sizeHint() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // A very long name (a by-id path) is cut rather than pushing the window wide.
  constexpr int longestShown = 28;
  // Measured as the combo box measures its entries for its own size.
  const QFontMetrics metrics = fontMetrics();
  const int text = std::min(metrics.boundingRect(currentText()).width(),
                            longestShown * metrics.horizontalAdvance(QLatin1Char('x')));
  const QSize content(text, std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
  const QSize fitted = style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
  // The width comes from the style wrapped around the capped text, and the height stays the base
  // combo box's.
  return QSize(fitted.width(), QComboBox::sizeHint().height());
}

void PortComboBox::showPopup() {
  // Runs before the list is shown, so the list reflects the devices found at this moment.
  RefreshEntries();
  // The list is made at its first showing, and its delegate with it.
  if (!DelegateSet_) {
    setItemDelegate(new PortEntryDelegate(this));
    DelegateSet_ = true;
  }
  // Wide enough for "(absent)".
  view()->setMinimumWidth(view()->sizeHintForColumn(0) + 8);
  QComboBox::showPopup();
}

}  // namespace hpil
