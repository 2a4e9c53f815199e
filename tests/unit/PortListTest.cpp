// Port selector entries: discovery in a device folder, the exclusion rule's
// next entry, and which names reach the same port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "host/PortList.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using Names = std::vector<std::string>;

TEST(PortList, DiscoversUsbAndAcmDevicesInNumberOrderThenStableNames) {
  test::ScratchFolder dev;
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB", "ttyUSBx", "null", "ttyUSB0"})
    dev.Write(name, "");
  std::filesystem::create_directories(dev.File("serial/by-id"));
  ASSERT_EQ(::symlink("../../ttyUSB0", dev.File("serial/by-id/usb-Maker_Cable_B-if00").c_str()), 0);
  ASSERT_EQ(::symlink("../../ttyACM0", dev.File("serial/by-id/usb-Maker_Cable_A-if00").c_str()), 0);
  const std::string d = dev.Path().substr(0, dev.Path().size() - 1);
  EXPECT_EQ(DiscoverSerialDevices(d),
            (Names{d + "/ttyUSB0", d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyACM0",
                   d + "/serial/by-id/usb-Maker_Cable_A-if00", d + "/serial/by-id/usb-Maker_Cable_B-if00"}));
  EXPECT_TRUE(DiscoverSerialDevices(d + "/missing").empty());
}

TEST(PortList, MergeKeepsFixedEntriesFirstWithoutRepeats) {
  EXPECT_EQ(MergePortEntries({"COM1", "PTY"}, {"/dev/ttyUSB0", "COM1", "/dev/ttyUSB0"}),
            (Names{"COM1", "PTY", "/dev/ttyUSB0"}));
}

TEST(PortList, NextEntryWrapsTheComRingAndTheList) {
  const Names entries = MergePortEntries(ComPortNames(), {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  const std::pair<std::string, std::string> cases[] = {
      {"COM1", "COM2"},  {"COM8", "COM9"},
      {"COM9", "COM1"},  // wraps within the nine, though devices follow it
      {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"/dev/ttyUSB1", "COM1"},
      {"/dev/unknown", "COM1"},
  };
  for (const auto& [current, next] : cases) EXPECT_EQ(NextPortEntry(entries, current), next) << current;
}

TEST(PortList, SamePortSeesThroughNamesAndLinks) {
  test::ScratchFolder dev;
  dev.Write("ttyUSB0", "");
  ASSERT_EQ(::symlink(dev.File("ttyUSB0").c_str(), dev.File("by-id-cable").c_str()), 0);
  EXPECT_TRUE(SamePort("COM1", "COM1"));
  EXPECT_TRUE(SamePort("COM1", "/dev/ttyS0"));
  EXPECT_FALSE(SamePort("COM1", "COM2"));
  EXPECT_TRUE(SamePort(dev.File("by-id-cable"), dev.File("ttyUSB0")));
  EXPECT_FALSE(SamePort("PTY", "PTY")) << "every start makes its own pseudo-terminal";
  EXPECT_FALSE(SamePort("LPT1", "COM1"));
}

}  // namespace
}  // namespace hpil
