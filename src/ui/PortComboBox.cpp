#include "ui/PortComboBox.h"

#include <QSignalBlocker>
#include <algorithm>

#include "host/PortList.h"

namespace hpil {

PortComboBox::PortComboBox(std::vector<std::string> fixed, QWidget* parent)
    : QComboBox(parent), Fixed_(std::move(fixed)) {
  Fill(Fixed_, Fixed_.empty() ? std::string() : Fixed_.front());
}

std::vector<std::string> PortComboBox::Entries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < count(); ++i) entries.push_back(itemText(i).toStdString());
  return entries;
}

void PortComboBox::Fill(const std::vector<std::string>& entries, const std::string& current) {
  const QSignalBlocker quiet(this);
  clear();
  for (const std::string& name : entries) addItem(QString::fromStdString(name));
  if (!current.empty() && std::find(entries.begin(), entries.end(), current) == entries.end())
    addItem(QString::fromStdString(current));
  setCurrentIndex(findText(QString::fromStdString(current), Qt::MatchExactly));
}

void PortComboBox::RefreshEntries() {
  const std::vector<std::string> found = Discovery_ ? Discovery_() : std::vector<std::string>();
  const std::vector<std::string> entries = MergePortEntries(Fixed_, found);
  if (entries != Entries()) Fill(entries, CurrentName());
}

void PortComboBox::SelectName(const std::string& name) {
  const int at = findText(QString::fromStdString(name), Qt::MatchExactly);
  if (at >= 0) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(at);
    return;
  }
  Fill(MergePortEntries(Fixed_, Discovery_ ? Discovery_() : std::vector<std::string>()), name);
}

void PortComboBox::showPopup() {
  RefreshEntries();
  QComboBox::showPopup();
}

}  // namespace hpil
