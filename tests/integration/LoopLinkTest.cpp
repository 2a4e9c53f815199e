// The real link on a pseudo-terminal, driven by a test controller.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "core/DeviceUnit.h"
#include "core/InterfaceUnit.h"
#include "devices/DisplayUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;
using test::RecordingHost;
using test::TextFrames;

class LoopLink : public ::testing::Test {
 protected:
  RecordingHost Host;
  LinkHarness Link{&Host};
  void SetUp() override { ASSERT_TRUE(Link.Start()); }
  test::TestController& Ctl() { return Link.Ctl(); }
};

TEST_F(LoopLink, SdiToTheTalkingDisplayReleasesOneFramePerIncomingFrame) {
  Link.Loop.SetMonitorEnabled(true);
  EXPECT_TRUE(Ctl().SendExpectingSilence(TAD + 1));
  Ctl().Send(TAD + 1);
  Ctl().Send(SDI);
  // Only the first frame goes out until something comes back.
  EXPECT_EQ(Ctl().Receive(), Frame('C'));
  EXPECT_FALSE(Ctl().Receive(std::chrono::milliseconds(50)));
  std::vector<Frame> got = {'C'};
  Ctl().Send('C');
  while (auto f = Ctl().Receive()) {
    got.push_back(*f);
    if (!IsDataFrame(*f)) break;
    Ctl().Send(*f);
  }
  EXPECT_EQ(got, TextFrames("CONSOLE\r\n", ETO));
  // The returned data frames were neither offered nor notified.
  const std::vector<Frame> monitored = Host.TakeMonitored();
  EXPECT_EQ(std::vector<Frame>(monitored.end() - 2, monitored.end()),
            (std::vector<Frame>{TAD + 1, SDI}));
}

TEST_F(LoopLink, TerminatorAnswersWhenNoDeviceTalks) {
  EXPECT_EQ(Ctl().Transact(SDI), TextFrames("NONE\r\n", ETO));
  EXPECT_EQ(Ctl().Transact(SAI), (std::vector<Frame>{0x0FF, ETO}));
  Ctl().Send(TAD + 8);
  EXPECT_EQ(Ctl().Transact(SAI), (std::vector<Frame>{0x020, ETO}));
  Ctl().Send(TAD + 2);
  EXPECT_EQ(Ctl().Transact(SDI), TextFrames("CASSETE\r\n", ETO));
}

TEST_F(LoopLink, AutoAddressingComesBackAsAad10) {
  EXPECT_TRUE(Ctl().SendExpectingSilence(AAU));
  EXPECT_EQ(Ctl().Transact(AAD + 1), (std::vector<Frame>{AAD + 10}));
  Ctl().Send(TAD + 4);
  EXPECT_EQ(Ctl().Transact(SDI), TextFrames("PRINTER\r\n", ETO));
}

TEST_F(LoopLink, FramesNoDeviceConsumesProduceNoByte) {
  EXPECT_TRUE(Ctl().SendExpectingSilence(RFC));
  EXPECT_TRUE(Ctl().SendExpectingSilence(LAD + 20));
  EXPECT_TRUE(Ctl().SendExpectingSilence(SST)) << "no device talks: SST goes unanswered";
}

TEST_F(LoopLink, ServiceRequestIsWrittenWithoutAnIncomingFrame) {
  Link.Loop.RequestService();
  EXPECT_EQ(Ctl().ReceiveByte(), std::uint8_t(0xFF));
  EXPECT_EQ(Ctl().ReceiveByte(), std::uint8_t(0x00));
}

TEST_F(LoopLink, GarbageNeverWedgesTheLoop) {
  std::vector<std::uint8_t> junk;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245 + 12345;
    junk.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
  Ctl().SendBytes(junk);
  Ctl().SendBytes({0xFC});  // a prefix never followed by itself: the next byte completes it
  Ctl().SendBytes({0x5F});  // ... as UNT
  // Drain whatever the junk provoked, then the loop still answers.
  ASSERT_TRUE(test::WaitFor([&] {
    Ctl().Send(IFC);
    Ctl().Send(LPD);
    while (Ctl().Receive(std::chrono::milliseconds(20))) {
    }
    return Ctl().Transact(SDI, std::chrono::milliseconds(500)) == TextFrames("NONE\r\n", ETO);
  }, 20000));
}

TEST_F(LoopLink, PeerLinkNamesThePseudoTerminal) {
  char target[256] = {};
  const ssize_t n = ::readlink(Link.TheLink.PeerLinkPath().c_str(), target, sizeof target - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target, n), Link.TheLink.PeerPath());
  // The emulator closing and reopening its side does not hang up the line.
  Link.Controller = std::make_unique<test::TestController>(Link.TheLink.PeerPath());
  EXPECT_EQ(Ctl().Transact(SAI), (std::vector<Frame>{0x0FF, ETO}));
}

// A port that is missing, or that is no terminal at all (a file, /dev/null),
// is refused at the open with the reason: nothing is read from it or written
// into it, and it is not looked for again.
TEST(LinkStartup, PortThatCannotBeOpenedIsReportedAndTheLinkStillRuns) {
  struct Case { std::string Port, Reason; };
  test::ScratchFolder files;
  const std::string frames = "\xFC\x21\xFD\x62";  // LAD 1, SDI, were it read as frames
  files.Write("PORT.BIN", frames);
  const Case cases[] = {{"/nonexistent/tty", "no such device"},
                        {files.File("PORT.BIN"), "not a serial port"},
                        {"/dev/null", "not a serial port"}};
  for (const Case& c : cases) {
    RecordingHost host;
    LinkHarness link(&host);
    link.Folder.Write("hpil-server.ini", "[Interface]\nPort=" + c.Port + "\n");
    link.Folder.Write("TAPE.LIF", "");  // only the port is wrong
    EXPECT_FALSE(link.TheLink.Start()) << c.Port;
    EXPECT_FALSE(link.TheLink.InterfacePortOpen()) << c.Port;
    const std::string message = "Cannot open port " + c.Port + ": " + c.Reason;
    EXPECT_EQ(host.Messages(), std::vector<std::string>{message});
    EXPECT_EQ(link.TheLink.PortProblem(), message);
    EXPECT_NE(link.TheLink.Device(TerminatorPosition), nullptr);
    // A service request finds no line: it is dropped, not written anywhere.
    link.Loop.RequestService();
    EXPECT_TRUE(test::WaitFor([&] { return link.Loop.QueuedCount() == 0; })) << c.Port;
    link.TheLink.Shutdown();
    for (const std::string& note : host.StatusNotes())
      EXPECT_EQ(note.find("Waiting for"), std::string::npos) << c.Port << ": " << note;
  }
  EXPECT_EQ(files.Read("PORT.BIN"), frames) << "the file is as it was";
}

TEST(LinkStartup, ShutdownWritesEveryKeyButIdleAndBaud) {
  LinkHarness link;
  link.Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\nIdle=0x10\n[SerialDevice]\nByteSize=5\n");
  ASSERT_TRUE(link.Start());
  EXPECT_EQ(link.TheLink.IdleMilliseconds(), 16);
  EXPECT_EQ(link.TheLink.SerialLine().ByteSize, 6);
  link.TheLink.RememberWindowPosition(10, 20);
  link.Shutdown();
  const SettingsFile& s = link.Settings;
  EXPECT_EQ(s.ReadText("Interface", "Left", ""), "10");
  EXPECT_EQ(s.ReadText("Interface", "Top", ""), "20");
  EXPECT_EQ(s.ReadText("Interface", "Port", ""), "PTY");
  EXPECT_EQ(s.ReadText("Interface", "Idle", ""), "0x10") << "never written, kept as it was";
  EXPECT_EQ(s.ReadText("Interface", "Baud", "absent"), "absent");
  EXPECT_EQ(s.ReadText("TapeDevice", "FileName", ""), link.Folder.File("TAPE.LIF"));
  EXPECT_EQ(s.ReadText("ParallelDevice", "Port", ""), "LPT1");
  EXPECT_EQ(s.ReadText("SerialDevice", "Port", ""), "COM2");
  EXPECT_EQ(s.ReadText("SerialDevice", "BaudRate", ""), "9600");
  EXPECT_EQ(s.ReadText("SerialDevice", "Parity", ""), "0");
  EXPECT_EQ(s.ReadText("SerialDevice", "ByteSize", ""), "6");
  EXPECT_EQ(s.ReadText("SerialDevice", "StopBits", ""), "0");
  EXPECT_EQ(::access(link.TheLink.PeerLinkPath().c_str(), F_OK), -1) << "link removed with the line";
}

TEST(LinkStartup, RosterHasEveryDeviceInLoopOrder) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  const char* names[] = {"CONSOLE", "CASSETE", "LPTPORT", "PRINTER", "COMPORT",
                         "INPUT",   "OUTPUT",  "HELIOS",  "HP41",    "NONE"};
  const int addresses[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  const int accessories[] = {0x30, 0x10, 0x4E, 0x2E, 0x4E, 0x4E, 0x4E, 0x20, 0x03, 0xFF};
  for (std::size_t i = 0; i < 10; ++i) {
    XDevice* d = link.TheLink.Device(i + 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DeviceID(), std::string(names[i]) + "\r\n");
    EXPECT_EQ(d->Address(), addresses[i]);
    EXPECT_EQ(d->AccessoryID(), accessories[i]);
    EXPECT_FALSE(d->Listener());
    EXPECT_FALSE(d->Talker());
  }
  // The typed accessors give the unit of their type at their position.
  const Link& l = link.TheLink;
  EXPECT_EQ(l.DisplayDevice(), dynamic_cast<XDisplayDevice*>(l.Device(DisplayPosition)));
  EXPECT_EQ(l.TapeDevice(), dynamic_cast<XTapeDevice*>(l.Device(TapePosition)));
  EXPECT_EQ(l.ParallelDevice(), dynamic_cast<XParallelDevice*>(l.Device(ParallelPosition)));
  EXPECT_EQ(l.SerialDevice(), dynamic_cast<XSerialDevice*>(l.Device(SerialPosition)));
  EXPECT_NE(l.DisplayDevice(), nullptr);
  EXPECT_NE(l.TapeDevice(), nullptr);
  EXPECT_NE(l.ParallelDevice(), nullptr);
  EXPECT_NE(l.SerialDevice(), nullptr);
}

TEST(LinkStartup, RestartKeepsTheQueueAndAnswersAgain) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  link.Loop.RequestStop();
  ASSERT_TRUE(test::WaitFor([&] { return !link.TheLink.Driver()->Running(); }));
  EXPECT_FALSE(link.Loop.StopRequested()) << "the driver acknowledges by clearing the flag";
  link.Loop.QueueReply(0x041);
  link.Shutdown();
  ASSERT_TRUE(link.Start());
  // The frame left over from before the restart is released by the next frame.
  link.Ctl().Send(RFC);
  EXPECT_EQ(link.Ctl().Receive(), Frame(0x041));
}

}  // namespace
}  // namespace hpil
