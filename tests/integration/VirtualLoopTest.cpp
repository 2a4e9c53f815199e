// The link serving the virtual loop over real loopback sockets, with a test
// controller playing the rest of the loop: a listener for our out side and a
// client to our in port. Ports are picked free (the in port is 0 in the
// settings, and read back from the line).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceUnit.h"
#include "core/TcpLine.h"
#include "host/TcpSocket.h"
#include "support/FakeHeliosWindow.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "support/TcpTestController.h"

namespace hpil {
namespace {

using namespace frames;
using test::TcpTestController;
using test::WaitFor;

// Members are built in declaration order, so Folder exists before Settings takes its file path and
// Host before Loop takes its address; each test writes the settings file before constructing the
// link.
class VirtualLoop : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  test::RecordingHost Host;
  LoopCore Loop{&Host};
  SettingsFile Settings{Folder.File("hpil-server.ini")};
  test::FakeHeliosWindow Window;
  std::unique_ptr<Link> TheLink;
  std::unique_ptr<TcpTestController> Ctl;

  // Starts the link on the virtual loop with the controller on family.
  void StartLink(int family = AF_INET, const std::string& extra = "") {
    // The controller comes first because its listening port has to be written into the settings as
    // the link's out port.
    Ctl = std::make_unique<TcpTestController>(family);
    // The out host is the loopback address of the controller's family, so the link's out
    // connection reaches the controller's listener.
    const std::string host = family == AF_INET6 ? "::1" : "127.0.0.1";
    // TcpInPort=0 lets the line pick a free port, which InPort() reads back; extra is appended
    // after the generated keys.
    Folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\nTcpInPort=0\nTcpOutHost=" + host +
                                        "\nTcpOutPort=" + std::to_string(Ctl->ListenPort()) + "\n" + extra);
    Folder.Write("TAPE.LIF", "");
    TheLink = std::make_unique<Link>(Loop, Settings, Folder.Path(), "hpil-server");
    TheLink->Services.HeliosWindow = &Window;
    // The order matters: the link starts, the controller connects to our in port, the link
    // connects out to the controller, and then the line must report its in side as connected
    // before any frame is sent.
    ASSERT_TRUE(TheLink->Start());
    ASSERT_NE(TheLink->VirtualLoop(), nullptr);
    ASSERT_TRUE(Ctl->Connect(InPort()));
    ASSERT_TRUE(Ctl->WaitForServer());
    ASSERT_TRUE(WaitFor([this] { return TheLink->VirtualLoop()->InConnected(); }));
  }
  void TearDown() override {
    // Some tests never create TheLink, for example the port range test, which uses a local Link.
    if (TheLink) TheLink->Shutdown();
  }
  int InPort() const { return TheLink->VirtualLoop()->InPort(); }
  const TcpLine& Line() const { return *TheLink->VirtualLoop(); }
};

TEST_F(VirtualLoop, AutoAddressingAndACommandNobodyTakes) {
  StartLink();
  // RoundTrip sends one frame and returns what comes back round the loop. The auto-address frame
  // sent as AAD+1 must return as AAD+9, and LAD+20 and 0x500 must pass unchanged.
  EXPECT_EQ(Ctl->RoundTrip(AAU), std::optional<Frame>(AAU));
  EXPECT_EQ(Ctl->RoundTrip(AAD + 1), std::optional<Frame>(AAD + 9));
  EXPECT_EQ(Ctl->RoundTrip(LAD + 20), std::optional<Frame>(LAD + 20));
  EXPECT_EQ(Ctl->RoundTrip(0x500), std::optional<Frame>(0x500));
}

TEST_F(VirtualLoop, DeviceIdGoesRoundTheLoop) {
  StartLink();
  EXPECT_EQ(Ctl->RoundTrip(TAD + 1), std::optional<Frame>(TAD + 1));
  // Once address 1 is the talker, SDI must yield the text CONSOLE CR LF followed by ETO.
  EXPECT_EQ(Ctl->Transact(SDI), test::TextFrames("CONSOLE\r\n", ETO));
  EXPECT_EQ(Ctl->RoundTrip(UNT), std::optional<Frame>(UNT));
}

TEST_F(VirtualLoop, PrintsOnTheThermalAndTheTextPrinter) {
  StartLink();
  // Two listen addresses are set up, then the text H, I, CR, LF and UNL; each frame must be echoed
  // unchanged.
  for (Frame f : std::vector<Frame>{LAD + 8, LAD + 4, 'H', 'I', '\r', '\n', UNL}) {
    EXPECT_EQ(Ctl->RoundTrip(f), std::optional<Frame>(f));
  }
  // The thermal printer must receive one line before the text printer's file is checked.
  EXPECT_TRUE(Window.WaitForLines(1, std::chrono::seconds(5)));
  TheLink->Shutdown();  // the text printer's file is complete
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "HI\r\n");
}

TEST_F(VirtualLoop, ATapeRecordWrittenAndReadBack) {
  StartLink();
  std::vector<Frame> record;
  // The pattern is (i*13)&0xFF, so i=20 gives 260&0xFF=4. Because 13 is odd, the 256 values are
  // all different, and a lost, doubled or shifted byte shows up in the comparison.
  for (int i = 0; i < 256; ++i) record.push_back(static_cast<Frame>((i * 13) & 0xFF));
  std::vector<Frame> in = {LAD + 2, DDL + 5, DDL + 2};  // format, write
  in.insert(in.end(), record.begin(), record.end());
  for (Frame f : std::vector<Frame>{DDL + 4, 0x000, 0x000, UNL, TAD + 2, DDT + 2}) in.push_back(f);
  // The first frame that is not echoed stops the test, and its value is printed in hex.
  for (Frame f : in) ASSERT_EQ(Ctl->RoundTrip(f), std::optional<Frame>(f)) << std::hex << f;
  // SDA starts the stream; each byte that comes back releases the next.
  std::vector<Frame> got;
  Ctl->Send(SDA);
  while (got.size() < 256) {
    const std::optional<Frame> f = Ctl->Receive();
    ASSERT_TRUE(f);
    got.push_back(*f);
    // Each byte is sent back unchanged; without this echo the stream stops after the first byte.
    Ctl->Send(*f);
  }
  EXPECT_EQ(got, record);
  EXPECT_EQ(Ctl->Receive(), std::optional<Frame>(0x0FF)) << "the stream runs on into record 1";
  // After the data stream, NRD and UNT must be echoed again as ordinary frames.
  EXPECT_EQ(Ctl->RoundTrip(NRD), std::optional<Frame>(NRD));
  EXPECT_EQ(Ctl->RoundTrip(UNT), std::optional<Frame>(UNT));
}

TEST_F(VirtualLoop, TheDeviceBeforeUsReconnectsAndASecondConnectionReplacesTheFirst) {
  StartLink();
  // An odd byte, then the connection goes: the next one starts aligned.
  Ctl->SendBytes({0x04});
  Ctl->CloseToServer();
  // The link must notice the close before the reconnect, or the new connection could be mistaken
  // for the old one.
  ASSERT_TRUE(WaitFor([this] { return !Line().InConnected(); }));
  ASSERT_TRUE(Ctl->Connect(InPort()));
  // A clean echo shows that the stray byte was not joined to the first byte of this connection.
  EXPECT_EQ(Ctl->RoundTrip(LAD + 21), std::optional<Frame>(LAD + 21));

  // A second connection while the first is open takes over.
  TcpTestController other;
  ASSERT_TRUE(other.Connect(InPort()));
  other.Send(LAD + 22);
  // The out side still goes to Ctl's listener, so a frame arriving on the new in connection comes
  // out at Ctl.
  EXPECT_EQ(Ctl->Receive(), std::optional<Frame>(LAD + 22));
  Ctl->Send(LAD + 23);  // the replaced connection is no longer read
  other.Send(LAD + 24);
  // Ctl receives LAD+24 and not LAD+23, which shows that only the newer connection is read.
  EXPECT_EQ(Ctl->Receive(), std::optional<Frame>(LAD + 24));
}

TEST_F(VirtualLoop, TheDeviceAfterUsGoesAwayAndComesBack) {
  StartLink();
  Ctl->CloseFromServer();
  // Noticed when it closes, not at a write: the server connects again
  // without a frame having come in.
  ASSERT_TRUE(Ctl->WaitForServer());
  // The link reconnects on its own, without a frame having to come in first.
  ASSERT_TRUE(WaitFor([this] { return Line().OutConnected(); }));
  EXPECT_EQ(Ctl->RoundTrip(LAD + 26), std::optional<Frame>(LAD + 26));
  // No frame may be counted as dropped while the out side was reconnecting.
  EXPECT_EQ(Line().Dropped(), 0u);
}

TEST_F(VirtualLoop, FramesWhileTheOutSideIsNotConnectedAreDroppedAndCounted) {
  // StartLink is not used here because the out port has to refuse connections.
  Ctl = std::make_unique<TcpTestController>();
  // An out port that refuses: a free port that nobody listens on.
  ListenResult probe = ListenTcp("", 0);
  ASSERT_TRUE(probe.Error.empty());
  const int refused = probe.Port;
  probe.Sockets.clear();
  Folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\nTcpInPort=0\nTcpOutHost=127.0.0.1\nTcpOutPort=" +
                                      std::to_string(refused) + "\n");
  Folder.Write("TAPE.LIF", "");
  TheLink = std::make_unique<Link>(Loop, Settings, Folder.Path(), "hpil-server");
  ASSERT_TRUE(TheLink->Start());
  ASSERT_TRUE(Ctl->Connect(InPort()));
  // Each of the three frames reaches the line while the out side is down, so the drop count must
  // reach exactly 3.
  for (int i = 0; i < 3; ++i) Ctl->Send(LAD + 20);
  EXPECT_TRUE(WaitFor([this] { return Line().Dropped() == 3; }));
  EXPECT_FALSE(Line().OutConnected());
  EXPECT_TRUE(WaitFor([this] { return Line().PublishedStatus().find("3 frames dropped") != std::string::npos; }))
      << Line().PublishedStatus();
}

TEST_F(VirtualLoop, Ipv6Loopback) {
  StartLink(AF_INET6);
  EXPECT_EQ(Ctl->RoundTrip(AAU), std::optional<Frame>(AAU));
  EXPECT_EQ(Ctl->RoundTrip(AAD + 1), std::optional<Frame>(AAD + 9));
}

TEST_F(VirtualLoop, ListensOnLoopbackOnlyByDefault) {
  StartLink();
  // With default settings, every listen address must be the loopback form of the in port, either
  // IPv4 or bracketed IPv6.
  const std::vector<std::string> addresses = Line().ListenAddresses();
  ASSERT_FALSE(addresses.empty());
  const std::string port = std::to_string(InPort());
  for (const std::string& address : addresses) {
    EXPECT_TRUE(address == "127.0.0.1:" + port || address == "[::1]:" + port) << address;
  }
  EXPECT_FALSE(Line().ReachableFromNetwork());
  EXPECT_EQ(Line().PublishedStatus().find("reachable"), std::string::npos) << Line().PublishedStatus();
}

TEST_F(VirtualLoop, APortInUseIsToldAndTheProgramGoesOn) {
  // The test holds this port open for its whole body, so the link's bind on it fails.
  ListenResult taken = ListenTcp("127.0.0.1", 0);
  ASSERT_TRUE(taken.Error.empty());
  Ctl = std::make_unique<TcpTestController>();
  Folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\nTcpInPort=" + std::to_string(taken.Port) +
                                      "\nTcpOutHost=127.0.0.1\nTcpOutPort=" + std::to_string(Ctl->ListenPort()) +
                                      "\n");
  Folder.Write("TAPE.LIF", "");
  TheLink = std::make_unique<Link>(Loop, Settings, Folder.Path(), "hpil-server");
  // Start reports the failure, but the link still counts as started and its out side still works.
  EXPECT_FALSE(TheLink->Start());
  // Exactly one message must reach the host, and it must name both the port and "in use".
  ASSERT_EQ(Host.MessageCount(), 1u);
  const std::string message = Host.Messages().front();
  EXPECT_NE(message.find(std::to_string(taken.Port)), std::string::npos) << message;
  EXPECT_NE(message.find("in use"), std::string::npos) << message;
  EXPECT_TRUE(TheLink->Started());
  EXPECT_NE(Line().PublishedStatus().find("not listening"), std::string::npos) << Line().PublishedStatus();
  // The out side still connects.
  EXPECT_TRUE(Ctl->WaitForServer());
}

// Ports the settings file gives out of range count as none given: 70000
// would otherwise be cut down to another port.
TEST_F(VirtualLoop, PortsOutOfRangeInTheSettingsAreNotUsed) {
  // Each case gives the settings text and the ports expected from it. 70000 and -1 fall back to
  // 60001 (in) and 60000 (out), and an out port of 0 also falls back to 60000. An in port of 0 is
  // kept, since it means a free port, and 65535 is kept as the top of the range.
  const struct {
    const char* In;
    const char* Out;
    int InPort, OutPort;
  } cases[] = {{"70000", "70000", 60001, 60000}, {"-1", "0", 60001, 60000}, {"0", "1", 0, 1}, {"65535", "65535", 65535, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.In) + " " + c.Out);
    // Port=COM1 keeps the serial interface, and only ReadSettings runs, so no socket is opened.
    Folder.Write("hpil-server.ini", std::string("[Interface]\nPort=COM1\nTcpInPort=") + c.In + "\nTcpOutPort=" + c.Out + "\n");
    Link link(Loop, Settings, Folder.Path(), "hpil-server");
    link.ReadSettings();
    EXPECT_EQ(link.TcpLoop().InPort, c.InPort);
    EXPECT_EQ(link.TcpLoop().OutPort, c.OutPort);
  }
}

TEST_F(VirtualLoop, TheSettingsAreKeptAndCommandLineValuesAreNot) {
  Ctl = std::make_unique<TcpTestController>();
  Folder.Write("hpil-server.ini", "[Interface]\nPort=COM1\nTcpOutHost=example.invalid\n");
  Folder.Write("TAPE.LIF", "");
  TheLink = std::make_unique<Link>(Loop, Settings, Folder.Path(), "hpil-server");
  // The port and TCP overrides stand for command-line values; they apply to this run only.
  TheLink->SetPortOverride("TCP");
  TcpLoopOverride run;
  run.InPort = 0;
  run.OutHost = "127.0.0.1";
  run.OutPort = Ctl->ListenPort();
  TheLink->SetTcpOverride(run);
  TheLink->Start();
  EXPECT_TRUE(Ctl->WaitForServer());
  TheLink->Shutdown();
  // After shutdown the file keeps COM1 and its own host, and holds 60001, 60000 and an empty
  // TcpInAddress, none of them the run's override values.
  EXPECT_EQ(Settings.ReadText("Interface", "Port", ""), "COM1");
  EXPECT_EQ(Settings.ReadText("Interface", "TcpOutHost", ""), "example.invalid");
  EXPECT_EQ(Settings.ReadInteger("Interface", "TcpInPort", -1), 60001);
  EXPECT_EQ(Settings.ReadInteger("Interface", "TcpOutPort", -1), 60000);
  EXPECT_EQ(Settings.ReadText("Interface", "TcpInAddress", "x"), "");
}

}  // namespace
}  // namespace hpil
