// The port selectors show which ports exist: the fixed entries stay, those
// without a device are greyed and marked "(absent)", and the extra entries
// that exist come before the others.
#include "ui/PortComboBox.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <set>

namespace hpil {
namespace {

TEST(PortComboBox, AbsentEntriesAreMarkedAndExistingExtrasComeFirst) {
  std::set<std::string> present = {"COM1", "PTY", "/dev/ttyUSB0"};
  PortComboBox box({"COM1", "COM2", "COM3", "PTY"}, nullptr,
                   [&](const std::string& name) { return present.count(name) > 0; });
  box.SetDiscovery([] { return std::vector<std::string>{"/dev/ttyUSB0"}; });
  box.SelectName("/dev/ttyUSB7");  // from the settings; unplugged since
  box.RefreshEntries();
  EXPECT_EQ(box.Entries(), (std::vector<std::string>{"COM1", "COM2", "COM3", "PTY", "/dev/ttyUSB0",
                                                     "/dev/ttyUSB7"}));
  EXPECT_EQ(box.CurrentName(), "/dev/ttyUSB7") << "the stored name stays selected";
  EXPECT_EQ(box.EntryLabel(0), "COM1");
  EXPECT_EQ(box.EntryLabel(1), "COM2 (absent)");
  EXPECT_EQ(box.EntryLabel(5), "/dev/ttyUSB7 (absent)");
  EXPECT_FALSE(box.EntryAbsent(3));
  EXPECT_TRUE(box.itemData(1, Qt::ForegroundRole).canConvert<QBrush>()) << "greyed";
  EXPECT_EQ(box.itemText(1), "COM2") << "the entry is still the port's name";

  // Plugged in again: no longer marked; an existing extra before an absent one.
  present.insert("/dev/ttyUSB7");
  present.erase("/dev/ttyUSB0");
  box.RefreshEntries();
  EXPECT_EQ(box.Entries(), (std::vector<std::string>{"COM1", "COM2", "COM3", "PTY", "/dev/ttyUSB7",
                                                     "/dev/ttyUSB0"}));
  EXPECT_EQ(box.EntryLabel(4), "/dev/ttyUSB7");
  EXPECT_EQ(box.CurrentName(), "/dev/ttyUSB7");
}

}  // namespace
}  // namespace hpil
