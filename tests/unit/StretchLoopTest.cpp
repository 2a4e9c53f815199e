// The driver as a stretch of the virtual loop: exactly one frame leaves for
// each frame that comes in, with the eight devices of the virtual loop's
// roster behind the real driver, over a line in memory.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/DeviceUnit.h"
#include "core/InterfaceUnit.h"
#include "core/LoopCore.h"
#include "core/LoopLine.h"
#include "core/SettingsFile.h"
#include "core/TcpLine.h"
#include "devices/DisplayUnit.h"
#include "host/ScreenBuffer.h"
#include "link/LinkUnit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"

namespace hpil {
namespace {

using namespace frames;

class MemoryLine : public LoopLine {
 public:
  std::deque<Frame> In;
  std::vector<Frame> Out;
  bool Read(std::optional<Frame>& frame) override {
    if (In.empty()) return false;
    frame = In.front();
    In.pop_front();
    return true;
  }
  void Write(Frame frame) override { Out.push_back(frame); }
  void WaitIdle(int, int) override {}
  bool CanSpin() const override { return true; }
};

// Runs the driver until it rests; returns what left.
std::vector<Frame> RunDriver(XInterface& driver, MemoryLine& line, std::vector<Frame> in) {
  line.Out.clear();
  for (Frame f : in) line.In.push_back(f);
  for (int i = 0; i < 1000 && driver.Pass(); ++i) {
  }
  return line.Out;
}

struct StretchFixture : ::testing::Test {
  test::ScratchFolder Folder;
  test::RecordingHost Host;
  LoopCore Loop{&Host};
  SettingsFile Settings{Folder.File("hpil-server.ini")};
  ScreenBuffer Screen;
  Link TheLink{Loop, Settings, Folder.Path(), "hpil-server"};
  MemoryLine Line;
  std::unique_ptr<XInterface> Driver;

  void SetUp() override {
    Folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\n[ParallelDevice]\nPort=" + Folder.File("LPT.OUT") +
                                        "\n[SerialDevice]\nPort=" + Folder.File("no-such-port") + "\n");
    Folder.Write("TAPE.LIF", "");
    TheLink.Services.Console = &Screen;
    TheLink.ReadSettings();
    TheLink.CreateRoster();
    Loop.SetServiceStyle(LoopCore::ServiceStyle::ServiceBit);
    Driver = std::make_unique<XInterface>(Loop, Line, TheLink.Devices(), 0, XInterface::Place::Stretch);
  }
  void TearDown() override {
    Driver.reset();
    TheLink.FreeRoster();
  }
  std::vector<Frame> Send(std::vector<Frame> in) { return RunDriver(*Driver, Line, std::move(in)); }
  // Sends each frame alone and collects what left for it: one each.
  std::vector<Frame> OneByOne(const std::vector<Frame>& in) {
    std::vector<Frame> out;
    for (Frame f : in) {
      const std::vector<Frame> left = Send({f});
      EXPECT_EQ(left.size(), 1u) << std::hex << "for frame " << f;
      out.insert(out.end(), left.begin(), left.end());
    }
    return out;
  }
};

TEST_F(StretchFixture, TheRosterIsTheEightPeripherals) {
  const std::vector<XDevice*> devices = TheLink.Devices();
  ASSERT_EQ(devices.size(), 8u);
  EXPECT_EQ(devices.front()->Name(), "CONSOLE");
  EXPECT_EQ(devices.back()->Name(), "HELIOS");
  EXPECT_EQ(TheLink.Device(9), nullptr);
  EXPECT_EQ(TheLink.Device(10), nullptr);
}

// Frames that pass, and what leaves for each: the table of the loop rules
// that need no talker of ours.
TEST_F(StretchFixture, EachFrameLeavesAsTheDevicesLeftIt) {
  struct Case {
    const char* What;
    std::vector<Frame> In;
    std::vector<Frame> Out;
  };
  const Case cases[] = {
      {"a command nobody takes", {LAD + 20, 0x500}, {LAD + 20, 0x500}},
      {"SDI with no talker of ours, no terminator to answer", {SDI, SAI}, {SDI, SAI}},
      {"SST and SDA with no talker", {SST, SDA}, {SST, SDA}},
      {"AAD through eight configured devices", {AAD + 12}, {AAD + 12}},
      {"AAU, then AAD 1 numbers the eight", {AAU, AAD + 1}, {AAU, AAD + 9}},
      {"data from a talker elsewhere", {TAD + 20, 0x041, 0x20D}, {TAD + 20, 0x041, 0x20D}},
      {"identify frames pass", {0x600, 0x7FF}, {0x600, 0x7FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(OneByOne(c.In), c.Out);
  }
}

TEST_F(StretchFixture, AutoAddressingStopsAtThirty) {
  // The sixth device takes 30 and answers AAD 31 itself; the last two stay unconfigured.
  EXPECT_EQ(OneByOne({AAU, AAD + 25}), (std::vector<Frame>{AAU, AAD + 31}));
  const std::vector<XDevice*> devices = TheLink.Devices();
  EXPECT_EQ(devices[5]->Address(), 30);
  EXPECT_EQ(devices[6]->Address(), XDevice::Unconfigured);
  EXPECT_EQ(devices[7]->Address(), XDevice::Unconfigured);
}

TEST_F(StretchFixture, ATalkersAnswerGoesRoundOneFrameForEachThatComesBack) {
  Send({TAD + 1});
  // Each data frame that comes back is replaced by the next; ETO ends it.
  std::vector<Frame> in = {SDI};
  std::vector<Frame> out = OneByOne(in);
  const std::string name = "CONSOLE\r\n";
  for (std::size_t i = 0; i < name.size(); ++i) {
    ASSERT_EQ(out.back(), static_cast<Frame>(static_cast<unsigned char>(name[i])));
    const std::vector<Frame> next = OneByOne({out.back()});
    out.push_back(next.front());
  }
  EXPECT_EQ(out.back(), ETO);
  // ETO ends the transmission: data that comes next is a talker's elsewhere.
  EXPECT_EQ(OneByOne({0x043}), std::vector<Frame>{0x043});
}

TEST_F(StretchFixture, AListenerOfOursHearsATalkerOfOurs) {
  // The output device listens to the display device's text.
  TheLink.DisplayDevice()->SetOutText("HI\r\n");
  std::vector<Frame> out = OneByOne({LAD + 7, TAD + 1, SDA});
  Frame back = out.back();
  while (IsDataFrame(back)) back = OneByOne({back}).front();
  EXPECT_EQ(back, ETO);
  Send({UNL, UNT});
  TheLink.FreeRoster();  // closes the output file
  EXPECT_EQ(Folder.Read("OUTPUT.DAT"), "HI\r\n");
  TheLink.CreateRoster();
}

TEST_F(StretchFixture, NrdStopsOurTalkerAndNoEtoFollows) {
  TheLink.DisplayDevice()->SetOutText("ABCDEF");
  EXPECT_EQ(OneByOne({TAD + 1, SDA, 'A'}), (std::vector<Frame>{TAD + 1, 'A', 'B'}));
  EXPECT_EQ(OneByOne({NRD}), std::vector<Frame>{NRD});
  // Whatever comes next leaves as it came: no ETO, no more text.
  EXPECT_EQ(OneByOne({'B', 0x500}), (std::vector<Frame>{'B', 0x500}));
}

TEST_F(StretchFixture, UntEndsOurTalkerSoDataFromElsewhereIsNotTakenForOurs) {
  EXPECT_EQ(OneByOne({TAD + 1, SDI}), (std::vector<Frame>{TAD + 1, 'C'}));
  EXPECT_EQ(OneByOne({UNT, 'C', 'X'}), (std::vector<Frame>{UNT, 'C', 'X'}));
  // A TAD of another address does the same.
  EXPECT_EQ(OneByOne({TAD + 1, SDI, TAD + 20, 'C'}), (std::vector<Frame>{TAD + 1, 'C', TAD + 20, 'C'}));
}

TEST_F(StretchFixture, AServiceRequestShowsAsTheBitOnLeavingDataAndIdentifyFrames) {
  Loop.RequestService();
  // Nothing leaves on its own.
  EXPECT_TRUE(Send({}).empty());
  // Commands do not carry it; data frames do, until an identify frame has.
  EXPECT_EQ(OneByOne({LAD + 20, 0x041, 0x600, 0x041, 0x600}),
            (std::vector<Frame>{LAD + 20, 0x141, 0x700, 0x041, 0x600}));
}

// A talker that has its next frame only when the host has data for it.
class HoldingTalker : public XDevice {
 public:
  using XDevice::XDevice;
  std::deque<Frame> Ready;
  void SendNext() override {
    if (Ready.empty()) return;
    Loop.QueueReply(Ready.front());
    Ready.pop_front();
  }
  bool HandleFrame(Frame& frame) override {
    if (frame == SDA && Talker()) {
      Loop.ClearReplies();
      Loop.SetPendingTalker(this);
      return false;
    }
    return XDevice::HandleFrame(frame);
  }
};

TEST(StretchLoop, ATalkerWaitingForHostDataHoldsTheFrame) {
  LoopCore loop;
  HoldingTalker talker(loop, 5, "HOLD", 0x4E);
  MemoryLine line;
  XInterface driver(loop, line, {&talker}, 0, XInterface::Place::Stretch);
  EXPECT_EQ(RunDriver(driver, line, {TAD + 5, SDA}), std::vector<Frame>{TAD + 5});
  // Held: nothing leaves for SDA until the talker has a byte.
  line.Out.clear();
  EXPECT_FALSE(driver.Pass());
  EXPECT_TRUE(line.Out.empty());
  talker.Ready = {0x031};
  EXPECT_EQ(RunDriver(driver, line, {}), std::vector<Frame>{0x031});
  talker.Ready = {ETO};
  EXPECT_EQ(RunDriver(driver, line, {0x031}), std::vector<Frame>{ETO});
}

TEST(TcpFrames, TwoBytesInNetworkOrderUpperBitsIgnored) {
  EXPECT_EQ(EncodeTcpFrame(0x7FF), (std::array<std::uint8_t, 2>{0x07, 0xFF}));
  EXPECT_EQ(EncodeTcpFrame(0x041), (std::array<std::uint8_t, 2>{0x00, 0x41}));
  TcpFrameReader reader;
  const std::uint8_t bytes[] = {0xF8, 0x41, 0xFD, 0x40, 0x05};
  std::copy(std::begin(bytes), std::end(bytes), reader.Space());
  reader.Added(sizeof bytes);
  EXPECT_EQ(reader.Take(), std::optional<Frame>(0x041));
  EXPECT_EQ(reader.Take(), std::optional<Frame>(0x540));
  EXPECT_EQ(reader.Take(), std::nullopt);  // one byte of the next frame
  EXPECT_EQ(reader.Buffered(), 1u);
  // The connection closes: the odd byte goes, and the next one starts aligned.
  reader.Reset();
  reader.Space()[0] = 0x04;
  reader.Space()[1] = 0x21;
  reader.Added(2);
  EXPECT_EQ(reader.Take(), std::optional<Frame>(0x421));
}

TEST(TcpHostPort, SplitsNamesAddressesAndBracketedV6) {
  struct Case {
    const char* Text;
    bool Ok;
    const char* Host;
    int Port;
  };
  const Case cases[] = {
      {"localhost:60000", true, "localhost", 60000}, {"[::1]:60000", true, "::1", 60000},
      {"127.0.0.1:1", true, "127.0.0.1", 1},         {"::1:60000", false, "", 0},
      {"host:0", false, "", 0},                      {"host:65536", false, "", 0},
      {"host", false, "", 0},                        {":60000", false, "", 0},
      {"[::1]60000", false, "", 0},                  {"host:6x", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = 0;
    EXPECT_EQ(SplitHostPort(c.Text, host, port), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(host, c.Host);
      EXPECT_EQ(port, c.Port);
      EXPECT_EQ(JoinHostPort(host, port), c.Text);
    }
  }
}

}  // namespace
}  // namespace hpil
