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

// Only ttyUSB and ttyACM names that end in a number are taken, USB before ACM. They are ordered by
// number, not text, so 2 comes before 10. Entries of serial/by-id follow, sorted by name. ttyS0,
// null, and the bare or lettered ttyUSB names are left out.
TEST(PortList, DiscoversUsbAndAcmDevicesInNumberOrderThenStableNames) {
  test::ScratchFolder dev;
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB", "ttyUSBx", "null", "ttyUSB0"})
    dev.Write(name, "");
  std::filesystem::create_directories(dev.File("serial/by-id"));
  // The by-id links are relative and point two folders up to the nodes. The expected list keeps
  // each link's own path, not its target.
  ASSERT_EQ(::symlink("../../ttyUSB0", dev.File("serial/by-id/usb-Maker_Cable_B-if00").c_str()), 0);
  ASSERT_EQ(::symlink("../../ttyACM0", dev.File("serial/by-id/usb-Maker_Cable_A-if00").c_str()), 0);
  // Drops the last character of Path(), the trailing separator, so that joining with "/" does not
  // double it.
  const std::string d = dev.Path().substr(0, dev.Path().size() - 1);
  EXPECT_EQ(DiscoverSerialDevices(d),
            (Names{d + "/ttyUSB0", d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyACM0",
                   d + "/serial/by-id/usb-Maker_Cable_A-if00", d + "/serial/by-id/usb-Maker_Cable_B-if00"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(DiscoverSerialDevices(d + "/missing").empty());
}

// A device folder with ttyS0 (a UART), ttyS1 (a node without one), no
// ttyS2, lp0, and a tty class folder that says which nodes have hardware.
TEST(PortList, PresentMeansANodeWithHardwareBehindIt) {
  test::ScratchFolder dev, sys;
  for (const char* name : {"ttyS0", "ttyS1", "ttyS3", "lp0", "ttyUSB0"}) dev.Write(name, "");
  std::filesystem::create_directories(sys.File("ttyS0"));
  std::filesystem::create_directories(sys.File("ttyS1"));
  sys.Write("ttyS0/type", "4\n");
  // With these type files, PortPresent counts ttyS0, whose type is nonzero, as present and ttyS1,
  // whose type is 0, as absent.
  sys.Write("ttyS1/type", "0\n");
  const std::string d = dev.Path().substr(0, dev.Path().size() - 1);
  const std::string s = sys.Path().substr(0, sys.Path().size() - 1);
  const struct {
    const char* Name;
    bool Parallel;
    bool Present;
  } cases[] = {
      {"COM1", false, true},   {"COM2", false, false}, {"COM3", false, false},
      {"COM4", false, true},   // no type to read: the node is enough
      {"com1", false, true},   {"LPT1", true, true},   {"LPT2", true, false},
      {"PTY", false, true},    {"anything", false, true},
  };
  // COM2 maps to ttyS1, whose type is 0. COM3 maps to ttyS2, which has no node. COM4 maps to
  // ttyS3, a node with no class folder, and counts as present. LPT2's lp1 has no node. PTY and
  // names that map to no device count as present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PortPresent(c.Name, c.Parallel, d, s), c.Present);
  }
  // A full path counts as present exactly when its node exists.
  EXPECT_TRUE(PortPresent(d + "/ttyUSB0", false, d, s));
  EXPECT_FALSE(PortPresent(d + "/ttyUSB9", false, d, s));
}

TEST(PortList, MergeKeepsFixedEntriesFirstWithoutRepeats) {
  // Fixed entries come first, in their own order. Discovered entries follow, and any name already
  // listed is skipped, including repeats within the discovered list.
  EXPECT_EQ(MergePortEntries({"COM1", "PTY"}, {"/dev/ttyUSB0", "COM1", "/dev/ttyUSB0"}),
            (Names{"COM1", "PTY", "/dev/ttyUSB0"}));
}

TEST(PortList, NextEntryWrapsTheComRingAndTheList) {
  // ComPortNames supplies COM1 to COM9, as the wrap case relies on, followed here by two devices.
  const Names entries = MergePortEntries(ComPortNames(), {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  const std::pair<std::string, std::string> cases[] = {
      {"COM1", "COM2"},  {"COM8", "COM9"},
      {"COM9", "COM1"},  // wraps within the nine, though devices follow it
      {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"/dev/ttyUSB1", "COM1"},
      {"/dev/unknown", "COM1"},
  };
  // The last device wraps to the first entry, COM1. A name not in the list also yields COM1.
  for (const auto& [current, next] : cases) EXPECT_EQ(NextPortEntry(entries, current), next) << current;
}

TEST(PortList, SamePortSeesThroughNamesAndLinks) {
  test::ScratchFolder dev;
  dev.Write("ttyUSB0", "");
  // The link is absolute, so resolving it reaches the same node as ttyUSB0.
  ASSERT_EQ(::symlink(dev.File("ttyUSB0").c_str(), dev.File("by-id-cable").c_str()), 0);
  EXPECT_TRUE(SamePort("COM1", "COM1"));
  EXPECT_TRUE(SamePort("COM1", "/dev/ttyS0"));
  EXPECT_FALSE(SamePort("COM1", "COM2"));
  EXPECT_TRUE(SamePort(dev.File("by-id-cable"), dev.File("ttyUSB0")));
  // SamePort compares what names stand for: COM1 matches /dev/ttyS0, and a link matches its
  // target. PTY never matches, not even itself.
  EXPECT_FALSE(SamePort("PTY", "PTY")) << "every start makes its own pseudo-terminal";
  EXPECT_FALSE(SamePort("LPT1", "COM1"));
}

}  // namespace
}  // namespace hpil
