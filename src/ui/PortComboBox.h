// A port selector: fixed entries first, then the devices a discovery function
// finds, asked again each time the list opens. A name that is in no list
// (from the settings file) is kept as an extra entry, so it still shows and
// can be chosen again.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace hpil {

using PortDiscovery = std::function<std::vector<std::string>()>;

class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  PortComboBox(std::vector<std::string> fixed, QWidget* parent = nullptr);

  void SetDiscovery(PortDiscovery discovery) { Discovery_ = std::move(discovery); }
  // Asks the discovery function again; the current name stays selected.
  void RefreshEntries();
  // Selects the entry named name, adding it when no entry has it. No change signal.
  void SelectName(const std::string& name);
  std::string CurrentName() const { return currentText().toStdString(); }
  std::vector<std::string> Entries() const;

  void showPopup() override;

 private:
  void Fill(const std::vector<std::string>& entries, const std::string& current);

  std::vector<std::string> Fixed_;
  PortDiscovery Discovery_;
};

}  // namespace hpil
