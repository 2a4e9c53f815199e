// The link under a hostile host: lines that hang up or come back elsewhere,
// readers that stop reading, signals from broken writes, a second copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/InterfaceLine.h"
#include "core/WireCodec.h"
#include "support/LinkHarness.h"
#include "support/PseudoTerminal.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;

std::string LinkTarget(const std::string& path) {
  char target[512] = {};
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Records every status note in order.
class NoteHost : public Host {
 public:
  void StatusNote(StatusTopic topic, const std::string& text) override {
    std::lock_guard<std::mutex> guard(Lock_);
    Notes_.emplace_back(topic, text);
  }
  std::vector<std::string> Notes(StatusTopic topic) const {
    std::lock_guard<std::mutex> guard(Lock_);
    std::vector<std::string> texts;
    for (const auto& [t, text] : Notes_)
      if (t == topic) texts.push_back(text);
    return texts;
  }
  std::string Last(StatusTopic topic) const {
    const std::vector<std::string> texts = Notes(topic);
    return texts.empty() ? "<none>" : texts.back();
  }

 private:
  mutable std::mutex Lock_;
  std::vector<std::pair<StatusTopic, std::string>> Notes_;
};

// The controller's part on the master side of a pseudo-terminal whose slave
// the server serves as its interface port: sends the frame and collects the
// answer, sending each data frame back.
std::vector<Frame> Transact(test::PseudoTerminal& line, Frame frame) {
  std::vector<Frame> answer;
  const WireBytes wire = EncodeFrame(frame);
  line.Write(std::vector<std::uint8_t>(wire.Bytes, wire.Bytes + wire.Count));
  FrameDecoder decoder;
  for (;;) {
    const std::vector<std::uint8_t> byte = line.Read(1);
    if (byte.empty()) return answer;
    const std::optional<Frame> got = decoder.Push(byte[0]);
    if (!got) continue;
    answer.push_back(*got);
    if (!IsDataFrame(*got)) return answer;
    const WireBytes back = EncodeFrame(*got);
    line.Write(std::vector<std::uint8_t>(back.Bytes, back.Bytes + back.Count));
  }
}

const std::vector<Frame> TerminatorAccessory{0x0FF, ETO};

// CPU time this process used while a second passes.
double CpuSecondsOverASecond() {
  auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double before = cpu();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the span measured, not a wait for an event
  return cpu() - before;
}

// Settings that serve the interface port on a path of the test's choosing.
void ServeOn(LinkHarness& link, const std::string& port, const std::string& more = "") {
  link.Folder.Write("hpil-server.ini", "[Interface]\nPort=" + port + "\n" + more);
}

// The emulator's line goes away (its other side closes): the driver neither
// spins on the dead line nor stops serving once the line is back.
TEST(LinkHangup, AHungUpLineIsNotSpunOn) {
  for (const char* idle : {"1", "0"}) {
    SCOPED_TRACE(std::string("Idle=") + idle);
    NoteHost host;
    LinkHarness link(&host);
    auto line = std::make_unique<test::PseudoTerminal>();
    ServeOn(link, line->SlavePath(), std::string("Idle=") + idle + "\n");
    ASSERT_TRUE(link.TheLink.Start());
    ASSERT_EQ(Transact(*line, SAI), TerminatorAccessory);
    line.reset();  // hang-up
    ASSERT_TRUE(test::WaitFor([&] { return host.Last(StatusTopic::InterfacePort) != ""; }));
    EXPECT_LT(CpuSecondsOverASecond(), 0.25) << "the driver spins on the dead line";
    link.TheLink.Shutdown();
  }
}

// The line comes back on another pseudo-terminal under the name the server
// was given (a moved symlink), or under the by-id name it had: the server
// opens it by itself and says it was waiting meanwhile.
TEST(LinkHangup, ReopensTheLineWhenItComesBack) {
  for (const bool byId : {false, true}) {
    SCOPED_TRACE(byId ? "by-id name" : "same path");
    NoteHost host;
    LinkHarness link(&host);
    auto first = std::make_unique<test::PseudoTerminal>();
    test::PseudoTerminal second;
    const std::string folder = link.Folder.File(byId ? "by-id" : "");
    std::filesystem::create_directories(folder);
    const std::string name = byId ? folder + "/usb-Test_Adapter_0001-if00-port0" : folder + "ttyV0";
    ASSERT_EQ(::symlink(first->SlavePath().c_str(), name.c_str()), 0);
    const std::string port = byId ? first->SlavePath() : name;
    ServeOn(link, port);
    link.TheLink.SetSerialByIdFolder(folder);
    ASSERT_TRUE(link.TheLink.Start());
    ASSERT_EQ(Transact(*first, SAI), TerminatorAccessory);
    EXPECT_EQ(host.Notes(StatusTopic::InterfacePort), std::vector<std::string>{""});

    // Replugged: the name now leads to another line, and the old one hangs up.
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::symlink(second.SlavePath().c_str(), name.c_str()), 0);
    first.reset();
    ASSERT_TRUE(test::WaitFor([&] { return host.Notes(StatusTopic::InterfacePort).size() >= 3; }));
    EXPECT_EQ(host.Notes(StatusTopic::InterfacePort),
              (std::vector<std::string>{"", "Waiting for " + port + " to come back", ""}));
    EXPECT_EQ(Transact(second, SAI), TerminatorAccessory);
    link.TheLink.Shutdown();
  }
}

// A speed the host does not know is refused alone: the line is raw all the
// same (no echo, no line editing, CR stays CR), and the status bar says so.
TEST(LinkLine, UnsupportedSpeedStillMakesTheLineRaw) {
  NoteHost host;
  LinkHarness link(&host);
  test::PseudoTerminal line;
  ServeOn(link, line.SlavePath(), "Baud=14400\n");
  ASSERT_TRUE(link.TheLink.Start());
  termios tio{};
  ASSERT_EQ(::tcgetattr(line.MasterFd(), &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(host.Last(StatusTopic::InterfacePort),
            line.SlavePath() + ": 14400 baud is not supported; the line keeps its speed");
  // DAB 0x0D to the display: taken as it is, nothing echoed.
  line.Write({0xFC, 0x21, 0x0D, 0xFC, 0x3F});  // LAD 1, CR, UNL
  EXPECT_EQ(Transact(line, SAI), TerminatorAccessory);
}

// The emulator stops reading while replies keep coming: the driver waits for
// room rather than drop half a frame, and what arrives is whole frames only.
TEST(LinkLine, AReaderThatStopsReadingGetsWholeFramesOnly) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  // Yields rather than sleeps: the driver takes each frame within microseconds.
  auto taken = [&](std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (link.Loop.SendArmed()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  // One frame at a time until the full line holds the driver in a write (a
  // full line holds kilobytes, at least the terminal's own buffer).
  std::size_t requested = 0;
  for (bool held = false; !held && requested < 100000;) {
    link.Loop.RequestService();
    ++requested;
    for (int tries = 0; !held && !taken(std::chrono::milliseconds(100)); ++tries) {
      held = link.Ctl().Waiting() >= 2048;
      ASSERT_LT(tries, 100) << "the driver is held, but not by a full line";
    }
  }
  ASSERT_LT(requested, 100000u) << "the line never filled";
  EXPECT_FALSE(taken(std::chrono::milliseconds(1500)))
      << "the driver gave up a frame while the line was full";
  // Reading again: every frame arrives whole, the waiting ones included.
  for (std::size_t i = 0; i < requested; ++i) {
    const std::optional<Frame> got = link.Ctl().Receive();
    ASSERT_TRUE(got) << "frame " << i << " of " << requested;
    ASSERT_EQ(*got, frames::IDY_SRQ) << "frame " << i << " of " << requested;
  }
}

// Another copy in the same folder has since linked the name to its own line:
// the shutdown leaves that link alone.
TEST(LinkShutdown, LeavesAPeerLinkThatIsNotOurs) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  const std::string linkPath = link.TheLink.PeerLinkPath();
  ASSERT_EQ(LinkTarget(linkPath), link.TheLink.PeerPath());
  ASSERT_EQ(::unlink(linkPath.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/pts/other-copy", linkPath.c_str()), 0);
  link.Shutdown();
  EXPECT_EQ(LinkTarget(linkPath), "/dev/pts/other-copy");
}

// A pseudo-terminal's number goes to the next program that asks for one (a
// terminal window, say). The server never takes such a line for its own: not
// under the number it was given, nor through a link that still leads there;
// only through a link made anew (the emulator started again).
TEST(LinkHangup, APseudoTerminalIsNotTakenBackUnderANumberAnotherProgramNowHas) {
  for (const bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "through a link" : "by its number");
    NoteHost host;
    LinkHarness link(&host);
    auto first = std::make_unique<test::PseudoTerminal>();
    const std::string number = first->SlavePath();
    const std::string name = throughLink ? link.Folder.File("ttyV0") : number;
    if (throughLink) {
      ASSERT_EQ(::symlink(number.c_str(), name.c_str()), 0);
    }
    ServeOn(link, name);
    ASSERT_TRUE(link.TheLink.Start());
    ASSERT_EQ(Transact(*first, SAI), TerminatorAccessory);

    first.reset();  // the emulator has ended
    const std::string told = throughLink ? "Waiting for " + name + " to come back"
                                         : name + " has hung up: choose the port and press Restart";
    ASSERT_TRUE(test::WaitFor([&] { return host.Last(StatusTopic::InterfacePort) == told; }))
        << host.Last(StatusTopic::InterfacePort);
    // Another program's terminal. Through a link, the server let go of the
    // line, so the number is free and (unless some other program took it
    // first) goes to this terminal; by its number, the server keeps the
    // hung-up line, so the number stays taken.
    test::PseudoTerminal other;
    if (!throughLink) {
      EXPECT_NE(other.SlavePath(), number);
    }
    termios raw{};
    ASSERT_EQ(::tcgetattr(other.MasterFd(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(other.MasterFd(), TCSANOW, &raw), 0);  // no echo: a byte back is an answer
    // Several of the server's looks for its line pass; then a frame written
    // to the terminal gets no answer.
    EXPECT_EQ(other.Read(1, std::chrono::milliseconds(5 * InterfaceLine::ReopenIntervalMs)),
              std::vector<std::uint8_t>{});
    const WireBytes sai = EncodeFrame(SAI);
    other.Write(std::vector<std::uint8_t>(sai.Bytes, sai.Bytes + sai.Count));
    EXPECT_EQ(other.Read(1, std::chrono::milliseconds(2 * InterfaceLine::ReopenIntervalMs)),
              std::vector<std::uint8_t>{})
        << "the server took another program's terminal";
    EXPECT_EQ(host.Last(StatusTopic::InterfacePort), told);

    if (throughLink) {
      // The emulator again, its link made anew: the server takes the line.
      const std::string fresh = name + ".new";
      ASSERT_EQ(::symlink(other.SlavePath().c_str(), fresh.c_str()), 0);
      ASSERT_EQ(::rename(fresh.c_str(), name.c_str()), 0);
      ASSERT_TRUE(test::WaitFor([&] { return host.Last(StatusTopic::InterfacePort) == ""; }));
      EXPECT_EQ(Transact(other, SAI), TerminatorAccessory);
    }
    link.TheLink.Shutdown();
  }
}

// A write that the host refuses by a signal (a pipe whose reader has gone, a
// file past the size limit) is a failed write, not the end of the process.
TEST(LinkSignals, OutputPipeWithoutReaderDropsTheByte) {
  LinkHarness link;
  const std::string fifo = link.Folder.File("OUTPUT.DAT");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  ctl.Send(LAD + 7);
  ctl.Send(0x041);
  ASSERT_TRUE(ctl.SendExpectingSilence(UNL));
  char got = 0;
  EXPECT_EQ(::read(reader, &got, 1), 1);
  EXPECT_EQ(got, 'A');
  ::close(reader);
  ctl.Send(LAD + 7);
  ctl.Send(0x042);  // the reader has gone
  EXPECT_TRUE(ctl.SendExpectingSilence(UNL)) << "the link goes on";
}

TEST(LinkSignals, TapeWritePastTheFileSizeLimitReportsStatus21) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 256;  // room for record 0 only
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ctl.Send(LAD + 2);
  ctl.Send(DDL + 4);  // seek record 1
  ctl.Send(0x000);
  ctl.Send(0x001);
  ctl.Send(DDL + 2);
  ctl.Send(EndBit | 0x041);  // one byte and END: the record is written
  ctl.Send(UNL);
  ctl.Send(TAD + 2);
  const std::vector<Frame> status = ctl.Transact(SST);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(status, (std::vector<Frame>{21, ETO}));
}

}  // namespace
}  // namespace hpil
