// The virtual loop over TCP on loopback: the round trip of one frame through
// the server (in port to out connection) and a stream of 65,536 tape read
// frames, each against a bare TCP relay measured in the same run (read two
// bytes, write them to the out connection).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Frame.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "core/TcpLine.h"
#include "host/TcpSocket.h"
#include "link/LinkUnit.h"
#include "support/FakeHeliosWindow.h"
#include "support/LinkHarness.h"
#include "support/TcpTestController.h"

using namespace hpil;
using namespace hpil::bench;

namespace {

constexpr int StreamFrames = 65536;

// The bare relay: accepts on its in port, connects to the controller, and
// copies every two bytes from in to out.
class BareRelay {
 public:
  explicit BareRelay(int outPort) {
    ListenResult listen = ListenTcp("127.0.0.1", 0);
    InPort = listen.Port;
    Listener_ = std::move(listen.Sockets.front());
    Thread_ = std::thread([this, outPort] { Run(outPort); });
  }
  ~BareRelay() {
    Stop_ = true;
    Thread_.join();
  }
  int InPort = 0;

 private:
  void Run(int outPort) {
    SocketAddress to;
    auto* in = reinterpret_cast<sockaddr_in*>(&to.Storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(outPort));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.Length = sizeof(sockaddr_in);
    const int out = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(out, reinterpret_cast<sockaddr*>(&to.Storage), to.Length) != 0) return;
    pollfd p{Listener_.Get(), POLLIN, 0};
    while (!Stop_ && ::poll(&p, 1, 50) <= 0) {
    }
    const int from = ::accept(Listener_.Get(), nullptr, nullptr);
    ::setsockopt(from, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::uint8_t bytes[2];
    while (!Stop_) {
      pollfd q{from, POLLIN, 0};
      if (::poll(&q, 1, 50) <= 0) continue;
      if (::recv(from, bytes, 2, MSG_WAITALL) != 2) break;
      if (::send(out, bytes, 2, MSG_NOSIGNAL) != 2) break;
    }
    ::close(from);
    ::close(out);
  }

  SocketFd Listener_;
  std::thread Thread_;
  std::atomic<bool> Stop_{false};
};

double MedianRoundTripUs(test::TcpTestController& ctl, Frame frame, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto sent = Clock::now();
    ctl.Send(frame);
    if (!ctl.Receive(std::chrono::seconds(2))) break;
    times.push_back(Seconds(Clock::now() - sent) * 1e6);
  }
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Sends the first frame, then sends back every frame received, count times.
double StreamRate(test::TcpTestController& ctl, Frame first, int count) {
  const auto start = Clock::now();
  ctl.Send(first);
  int frames = 0;
  while (frames < count) {
    const std::optional<Frame> f = ctl.Receive(std::chrono::seconds(2));
    if (!f) break;
    ++frames;
    if (frames < count) ctl.Send(*f);
  }
  return frames / Seconds(Clock::now() - start);
}

}  // namespace

int main() {
  // The bare relay and the server side by side, each with a controller of
  // its own; measured in turns, best of three rounds each, so that a busy
  // machine weighs on both alike.
  test::TcpTestController relayCtl;
  BareRelay relay(relayCtl.ListenPort());
  if (!relayCtl.WaitForServer() || !relayCtl.Connect(relay.InPort)) {
    std::fprintf(stderr, "relay did not start\n");
    return 1;
  }

  test::ScratchFolder folder;
  test::TcpTestController ctl;
  folder.Write("hpil-server.ini", "[Interface]\nPort=TCP\nTcpInPort=0\nTcpOutHost=127.0.0.1\nTcpOutPort=" +
                                      std::to_string(ctl.ListenPort()) + "\n");
  // A tape of 512 records, read as one stream of buffer 0.
  std::string image(131072, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  folder.Write("TAPE.LIF", image);
  LoopCore loop;
  SettingsFile settings(folder.File("hpil-server.ini"));
  test::FakeHeliosWindow window;
  Link link(loop, settings, folder.Path(), "hpil-server");
  link.Services.HeliosWindow = &window;
  if (!link.Start() || !ctl.WaitForServer() || !ctl.Connect(link.VirtualLoop()->InPort())) {
    std::fprintf(stderr, "cannot start the link\n");
    return 1;
  }
  MedianRoundTripUs(relayCtl, frames::LAD + 20, 500);  // warm up
  MedianRoundTripUs(ctl, frames::LAD + 20, 500);

  double relayLatency = 1e9, latency = 1e9, relayRate = 0, rate = 0;
  for (int round = 0; round < 3; ++round) {
    relayLatency = std::min(relayLatency, MedianRoundTripUs(relayCtl, frames::LAD + 20, 3000));
    latency = std::min(latency, MedianRoundTripUs(ctl, frames::LAD + 20, 3000));
    relayRate = std::max(relayRate, StreamRate(relayCtl, 0x041, StreamFrames));
    // Record 0 again, then a stream of buffer 0 through the records.
    for (Frame f : {Frame(frames::NRD), Frame(frames::UNT), Frame(frames::LAD + 2), Frame(frames::DDL + 4),
                    Frame(0), Frame(0), Frame(frames::UNL), Frame(frames::TAD + 2), Frame(frames::DDT + 2)}) {
      ctl.Send(f);
      ctl.Receive();
    }
    rate = std::max(rate, StreamRate(ctl, frames::SDA, StreamFrames));
  }
  Report("bare relay round trip median", relayLatency, "us");
  Report("server round trip median", latency, "us");
  Report("server / relay round trip", latency / relayLatency, "(goal <= 1.2)");
  Report("bare relay frame rate", relayRate, "per s");
  Report("server tape read frame rate", rate, "per s");
  Report("server / relay frame rate", rate / relayRate, "(goal >= 0.9)");
  link.Shutdown();
  return 0;
}
