// Loop driver figures: the answer-frame rate against a bare pseudo-terminal
// round trip, SDI answer latency, idle CPU and memory over a million frames.
#include <algorithm>
#include <vector>

#include "BenchSupport.h"
#include "core/Frame.h"
#include "support/LinkHarness.h"

using namespace hpil;
using namespace hpil::bench;

namespace {

// One SDI to the talking display device: ten answer frames, each released by
// the return of the previous one. Records each frame's latency.
int SdiExchange(test::TestController& ctl, std::vector<double>* latencies) {
  int frames = 0;
  auto sent = Clock::now();
  ctl.Send(frames::SDI);
  while (auto f = ctl.Receive(std::chrono::seconds(2))) {
    if (latencies) latencies->push_back(Seconds(Clock::now() - sent) * 1e6);
    ++frames;
    if (!IsDataFrame(*f)) break;
    sent = Clock::now();
    ctl.Send(*f);
  }
  return frames;
}

}  // namespace

int main() {
  const double bare = BareRoundTripRate(20000);
  Report("bare pty round trips", bare, "per s");

  test::LinkHarness link;
  if (!link.Start()) {
    std::fprintf(stderr, "cannot start the link\n");
    return 1;
  }
  test::TestController& ctl = link.Ctl();
  ctl.Send(frames::TAD + 1);

  // Answer rate.
  int frames = 0;
  const auto start = Clock::now();
  for (int i = 0; i < 2000; ++i) frames += SdiExchange(ctl, nullptr);
  const double rate = frames / Seconds(Clock::now() - start);
  Report("loop answer frames", rate, "per s");
  Report("answer rate / bare round trip rate", rate / bare, "(goal >= 0.5)");

  // Latency of SDI answer frames.
  std::vector<double> latencies;
  for (int i = 0; i < 1000; ++i) SdiExchange(ctl, &latencies);
  std::sort(latencies.begin(), latencies.end());
  Report("SDI answer frame latency median", latencies[latencies.size() / 2], "us");
  Report("SDI answer frame latency p99", latencies[latencies.size() * 99 / 100], "us");

  // Idle CPU with Idle = 1 (the default): nothing arrives for two seconds.
  const double cpuBefore = ProcessCpuSeconds();
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double idleShare =
      (ProcessCpuSeconds() - cpuBefore) / Seconds(Clock::now() - idleStart) * 100.0;
  Report("idle CPU (Idle=1)", idleShare, "% of one core (goal < 0.2)");

  // Memory over a million frames.
  long residentAt100k = 0;
  frames = 0;
  while (frames < 1000000) {
    frames += SdiExchange(ctl, nullptr);
    if (residentAt100k == 0 && frames >= 100000) residentAt100k = ResidentKiB();
  }
  Report("resident after 100k frames", residentAt100k, "KiB");
  Report("resident after 1M frames", ResidentKiB(), "KiB");
  Report("peak resident", PeakResidentKiB(), "KiB");
  link.Shutdown();
  return 0;
}
