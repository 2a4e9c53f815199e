// The host parallel port device: open while data flows, closed by the
// unaddressing and clearing frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/LoopCore.h"
#include "devices/ParallelUnit.h"
#include "host/ParallelPort.h"
#include "host/PortPath.h"
#include "support/PseudoTerminal.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;

// Records everything the device does through the fake: each name the opener was asked for, whether
// opening succeeds, how many fake ports exist right now, and every byte written. It lives in the
// fixture, so it outlives each port.
struct FakeLpt {
  std::vector<std::string> Opens;
  bool Openable = true;
  // Each FakeParallelPort constructor raises this and its destructor lowers it, so 0 means the
  // device holds no port and 1 means exactly one.
  int OpenPorts = 0;
  std::vector<std::uint8_t> Written;
};

// Appends each byte to the shared FakeLpt and reports success every time, so write failures are
// not exercised here.
class FakeParallelPort : public ParallelPort {
 public:
  explicit FakeParallelPort(FakeLpt& lpt) : Lpt_(lpt) { ++Lpt_.OpenPorts; }
  ~FakeParallelPort() override { --Lpt_.OpenPorts; }
  bool WriteByte(std::uint8_t byte) override {
    Lpt_.Written.push_back(byte);
    return true;
  }

 private:
  FakeLpt& Lpt_;
};

class ParallelDeviceFake : public ::testing::Test {
 protected:
  LoopCore Loop;
  FakeLpt Lpt;
  // The opener records the requested name before it checks Openable, so failed opens are counted
  // too. A nullptr return stands for a port that cannot be opened.
  std::unique_ptr<XParallelDevice> Device = std::make_unique<XParallelDevice>(
      Loop, 3, "LPTPORT", 0x4E, [this](const std::string& name) -> std::unique_ptr<ParallelPort> {
        Lpt.Opens.push_back(name);
        if (!Lpt.Openable) return nullptr;
        return std::make_unique<FakeParallelPort>(Lpt);
      });

  // Returns HandleFrame's result. The tests expect true for every frame whose result they check.
  bool Offer(Frame frame) { return Device->HandleFrame(frame); }
};

TEST_F(ParallelDeviceFake, ListenerBytesGoOutThenUnlistenClosesThePort) {
  // Addressing device 3 as listener does not open the port by itself. The open happens at the
  // first data byte.
  EXPECT_TRUE(Offer(LAD + 3));
  // Only the low eight bits of each frame reach the port, whatever bits sit above them, so 0x20A
  // writes 0x0A.
  for (Frame f : {Frame(0x048), Frame(0x049), Frame(0x20A)}) EXPECT_TRUE(Offer(f));
  EXPECT_EQ(Lpt.Written, (std::vector<std::uint8_t>{0x48, 0x49, 0x0A}));
  // All three bytes went through a single open port.
  EXPECT_EQ(Lpt.OpenPorts, 1);
  EXPECT_TRUE(Offer(UNL));
  EXPECT_EQ(Lpt.OpenPorts, 0);
  EXPECT_FALSE(Device->Listener());
  // The next stretch of listening is a new open, of the port named now.
  Device->SetPort("LPT2");
  // SetPort applies at the next open, because UNL closed the port. The byte 0x041 reopens it under
  // the new name, so Opens reads LPT1 and then LPT2.
  Offer(LAD + 3);
  Offer(0x041);
  EXPECT_EQ(Lpt.Opens, (std::vector<std::string>{"LPT1", "LPT2"}));
}

TEST_F(ParallelDeviceFake, FramesThatCloseAnOpenPort) {
  // ListenerWhenSent sets the listener flag just before the frame is sent. This separates frames
  // that close in either state, such as UNL, from SDC, which closes only a listening device.
  struct Case {
    const char* Name;
    bool ListenerWhenSent;
    Frame In;
    bool Closes;
  };
  const Case cases[] = {
      {"UNL while listening", true, UNL, true},
      {"UNL while not listening", false, UNL, true},
      {"DCL", true, DCL, true},
      {"SDC while listening", true, SDC, true},
      {"SDC while not listening", false, SDC, false},
      {"IFC", true, IFC, true},
      {"UNT", true, UNT, false},
      {"LAD of another device", true, LAD + 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case begins by sending a byte as listener, so the port is open. ASSERT stops the loop
    // if it is not.
    test::DeviceProbe::SetListener(*Device, true);
    Offer(0x041);
    ASSERT_EQ(Lpt.OpenPorts, 1);
    test::DeviceProbe::SetListener(*Device, c.ListenerWhenSent);
    EXPECT_TRUE(Offer(c.In));
    EXPECT_EQ(Lpt.OpenPorts, c.Closes ? 0 : 1);
    Offer(DCL);  // closed again for the next case
  }
}

TEST_F(ParallelDeviceFake, InterfaceClearAlsoUnaddresses) {
  test::DeviceProbe::SetListener(*Device, true);
  test::DeviceProbe::SetTalker(*Device, true);
  Offer(0x041);
  // IFC closes the port and also clears both the listener and the talker flags.
  Offer(IFC);
  EXPECT_EQ(Lpt.OpenPorts, 0);
  EXPECT_FALSE(Device->Listener());
  EXPECT_FALSE(Device->Talker());
}

TEST_F(ParallelDeviceFake, PortThatCannotBeOpenedDropsTheByteAndTheNextOneTriesAgain) {
  Lpt.Openable = false;
  test::DeviceProbe::SetListener(*Device, true);
  // This open fails and the byte is dropped, not kept for later. The next byte tries to open
  // again, so only 0x42 is written and Opens holds two names.
  Offer(0x041);
  Lpt.Openable = true;
  Offer(0x042);
  EXPECT_EQ(Lpt.Written, (std::vector<std::uint8_t>{0x42}));
  EXPECT_EQ(Lpt.Opens.size(), 2u);
}

TEST_F(ParallelDeviceFake, NeverAnswersWithDataAndDestructionCloses) {
  test::DeviceProbe::SetTalker(*Device, true);
  EXPECT_TRUE(Offer(SDA)) << "handled generically";
  test::DeviceProbe::SetListener(*Device, true);
  Offer(0x041);
  // Destroying the device while its port is open releases the port without any UNL, bringing
  // OpenPorts back to 0.
  Device.reset();
  EXPECT_EQ(Lpt.OpenPorts, 0);
}

TEST(PortNames, NamesStandForDevicePaths) {
  struct Case {
    const char* Name;
    PortKind Kind;
    const char* Path;
  };
  const Case cases[] = {
      {"LPT1", PortKind::Parallel, "/dev/lp0"},  {"lpt4", PortKind::Parallel, "/dev/lp3"},
      {"COM1", PortKind::Serial, "/dev/ttyS0"},  {"com9", PortKind::Serial, "/dev/ttyS8"},
      {"/dev/usb/lp0", PortKind::Parallel, "/dev/usb/lp0"},
      {"/dev/ttyUSB0", PortKind::Serial, "/dev/ttyUSB0"},
      {"LPT0", PortKind::Parallel, ""},          {"LPT5", PortKind::Parallel, ""},
      {"LPT12", PortKind::Parallel, ""},         {"COM1", PortKind::Parallel, ""},
      {"LPT1", PortKind::Serial, ""},            {"COM0", PortKind::Serial, ""},
      {"COM10", PortKind::Serial, ""},           {"", PortKind::Serial, ""},
      {"PTY", PortKind::Serial, ""},
  };
  // LPT1 to LPT4 map to /dev/lp0 to /dev/lp3, and COM1 to COM9 map to /dev/ttyS0 to /dev/ttyS8, in
  // any letter case. A /dev/ path passes through unchanged. A name of the wrong kind, a number out
  // of range, the empty name and PTY all give the empty path.
  for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.Name, c.Kind), c.Path) << c.Name;
  // LPT9 has no device path, and a path that does not exist cannot be opened, so both give
  // nullptr.
  EXPECT_EQ(OpenParallelPort("LPT9"), nullptr);
  EXPECT_EQ(OpenParallelPort("/nonexistent/lp"), nullptr);
}

// The real host layer: a terminal node is made raw, a plain file is appended to.
TEST(ParallelDeviceHost, TerminalSeesTheBytesUnchangedThenItsCloseAtUnlisten) {
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  LoopCore loop;
  XParallelDevice device(loop, 3, "LPTPORT", 0x4E);
  // SetPort takes a full path as given, here the slave side of the pseudo-terminal.
  device.SetPort(pty.SlavePath());
  for (Frame f : {Frame(LAD + 3), Frame(0x048), Frame(0x049), Frame(0x20A)}) device.HandleFrame(f);
  // Read(3) returns exactly the three data bytes. No line-end translation or extra bytes were
  // added on the way.
  EXPECT_EQ(pty.Read(3), (std::vector<std::uint8_t>{0x48, 0x49, 0x0A}));
  Frame unl = UNL;
  device.HandleFrame(unl);
  // Closing the slave at UNL is seen on the master as a hang-up. A count of 0 afterwards shows
  // nothing more was written at the close.
  EXPECT_TRUE(pty.WaitHangup());
  EXPECT_EQ(pty.MasterBytesWaiting(), 0);
}

TEST(ParallelDeviceHost, PlainFileKeepsWhatEachStretchOfListeningWrote) {
  char name[] = "/tmp/hpil-lpt-XXXXXX";
  // mkstemp fills in the X's in name and creates the file. The descriptor is closed at once
  // because only the name is needed.
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  LoopCore loop;
  XParallelDevice device(loop, 3, "LPTPORT", 0x4E);
  device.SetPort(name);
  // These frames make two separate stretches of listening, each opening and closing the port. The
  // file ends up holding AB, so the second open appended instead of truncating.
  for (Frame f : {Frame(LAD + 3), Frame(0x041), Frame(UNL), Frame(LAD + 3), Frame(0x042), Frame(UNL)})
    device.HandleFrame(f);
  FILE* in = std::fopen(name, "rb");
  ASSERT_NE(in, nullptr);
  char got[8] = {};
  const std::size_t n = std::fread(got, 1, sizeof got, in);
  std::fclose(in);
  ::unlink(name);
  EXPECT_EQ(std::string(got, n), "AB");
}

}  // namespace
}  // namespace hpil
