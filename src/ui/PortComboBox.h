// A port selector: fixed entries first, then the devices a discovery function
// finds, asked again each time the list opens. A name that is in no list
// (from the settings file) is kept as an extra entry, so it still shows and
// can be chosen again. Entries whose device is not there stay in the list,
// greyed and marked "(absent)"; among the extra entries those that are there
// come first.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace hpil {

using PortDiscovery = std::function<std::vector<std::string>()>;
// Whether a port name's device is there (host/PortList's PortPresent by default).
using PortPresence = std::function<bool(const std::string&)>;

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  // Item data role: true on an entry whose device is not there.
  static constexpr int AbsentRole = Qt::UserRole + 1;

  PortComboBox(std::vector<std::string> fixed, QWidget* parent = nullptr, PortPresence presence = {});

  void SetDiscovery(PortDiscovery discovery) { Discovery_ = std::move(discovery); }
  // Asks the discovery function again; the current name stays selected.
  void RefreshEntries();
  // Selects the entry named name, adding it when no entry has it. No change signal.
  void SelectName(const std::string& name);
  std::string CurrentName() const { return currentText().toStdString(); }
  std::vector<std::string> Entries() const;
  // An entry as the open list shows it: "COM3 (absent)" when its device is not there.
  QString EntryLabel(int index) const;
  bool EntryAbsent(int index) const { return itemData(index, AbsentRole).toBool(); }

  void showPopup() override;
  // Wide enough for the chosen entry (the open list shows the others whole).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void Fill(const std::vector<std::string>& entries, const std::string& current);
  // The entries in list order: fixed, then the extras that are there, then the others.
  std::vector<std::string> Ordered(std::vector<std::string> entries, const std::string& current) const;
  bool Present(const std::string& name) const { return !Presence_ || Presence_(name); }

  std::vector<std::string> Fixed_;
  PortDiscovery Discovery_;
  PortPresence Presence_;
  std::vector<std::string> Shown_;  // the names as last filled, with the current one
  std::vector<bool> ShownAbsent_;
  bool DelegateSet_ = false;
};

}  // namespace hpil
