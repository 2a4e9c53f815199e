// Settings that a single run changes without saving: an interface port from
// the command line, tape image names relative to the data folder, and the
// terminal link in a folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/DeviceUnit.h"
#include "devices/TapeUnit.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;

TEST(RunSettings, PortGivenForTheRunIsUsedButNotWrittenBack) {
  LinkHarness link;
  link.Settings.WriteText("Interface", "Port", "COM7");
  link.TheLink.SetPortOverride("PTY");
  for (int run = 0; run < 2; ++run) {  // a restart keeps serving on the run's port
    ASSERT_TRUE(link.Start()) << run;
    EXPECT_EQ(link.Ctl().Transact(SDI), test::TextFrames("NONE\r\n", ETO)) << run;
    link.Shutdown();
    EXPECT_EQ(link.Settings.ReadText("Interface", "Port", ""), "COM7") << run;
  }
}

TEST(RunSettings, PortChosenInPlaceOfTheRunsPortIsWritten) {
  LinkHarness link;
  link.Settings.WriteText("Interface", "Port", "COM7");
  link.TheLink.SetPortOverride("PTY");
  ASSERT_TRUE(link.Start());
  link.TheLink.ChooseInterfacePort("/dev/ttyUSB3");  // as the port selector does
  link.Shutdown();
  EXPECT_EQ(link.Settings.ReadText("Interface", "Port", ""), "/dev/ttyUSB3");
  EXPECT_TRUE(link.TheLink.PortOverride().empty());
}

TEST(RunSettings, RelativeTapeNameLivesInTheDataFolderAndStaysRelative) {
  LinkHarness link;
  link.Folder.Write("MY.LIF", std::string(512, '\0'));
  link.Settings.WriteText("TapeDevice", "FileName", "MY.LIF");
  ASSERT_TRUE(link.Start());
  auto* tape = dynamic_cast<XTapeDevice*>(link.TheLink.Device(TapePosition));
  ASSERT_NE(tape, nullptr);
  EXPECT_EQ(tape->FileName(), link.Folder.File("MY.LIF"));
  link.Shutdown();
  EXPECT_EQ(link.Settings.ReadText("TapeDevice", "FileName", ""), "MY.LIF");
}

TEST(RunSettings, TerminalLinkGoesWhereItIsToldAndIsRemovedAtShutdown) {
  LinkHarness link;
  const std::string linkPath = link.Folder.File("runtime.pty");
  link.TheLink.SetPeerLinkPath(linkPath);
  ASSERT_TRUE(link.Start());
  char target[256] = {};
  ASSERT_GT(::readlink(linkPath.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), link.TheLink.PeerPath());
  EXPECT_NE(::access(link.Folder.File("hpil-server.pty").c_str(), F_OK), 0);
  link.Shutdown();
  EXPECT_NE(::access(linkPath.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace hpil
