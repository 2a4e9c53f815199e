// Frame monitor cost: the cassette drive's stream through the real main
// window with the monitor ticked against not ticked, in one run. The stream
// is taken in slices that alternate between the two, so both meet the same
// load of the machine. The returned data frames of a stream are not offered
// to the devices, so they pass the monitor by; the status poll (SST, a listed
// command frame, per poll) is where the monitor shows its cost, and it makes
// the list grow, so it is measured on and off too.
#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "support/LinkHarness.h"
#include "ui/FrameMonitorView.h"
#include "ui/HpilForm.h"

using namespace hpil;
using namespace hpil::frames;
using hpil::bench::Clock;
using hpil::bench::Seconds;

namespace {

constexpr std::size_t Records = 512;
constexpr std::size_t MediumBytes = Records * 256;
constexpr std::size_t Slices = 32;
constexpr std::size_t PollSlices = 16;
constexpr int PollsPerSlice = 250;

struct Figures {
  double StreamSeconds[2] = {0, 0};  // [monitor off, monitor on]
  std::size_t StreamFrames[2] = {0, 0};
  double PollSeconds[2] = {0, 0};
  int Polls[2] = {0, 0};
  // Per slice, in order: even slices off, odd slices on.
  std::vector<double> StreamSliceRates, PollSliceRates;
  bool Ok = true;
};

// The controller's side, on a thread of its own: the window thread must stay
// free to serve the monitor calls.
void Control(THpilForm& form, const std::string& medium, Figures& out) {
  test::TestController ctl(form.TheLink().PeerPath());
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 2);  // record 0 into the buffer; SDA starts the stream
  std::optional<Frame> held;
  std::size_t position = 0;
  for (std::size_t slice = 0; slice < Slices && out.Ok; ++slice) {
    const int on = static_cast<int>(slice & 1);
    form.Loop().SetMonitorEnabled(on != 0);  // while the stream waits for the held frame
    const auto start = Clock::now();
    held ? ctl.Echo(*held) : ctl.Send(SDA);
    const std::size_t count = MediumBytes / Slices;
    for (std::size_t k = 0; k < count; ++k, ++position) {
      const std::optional<Frame> f = ctl.Receive(std::chrono::seconds(10));
      if (!f || *f != static_cast<std::uint8_t>(medium[position])) {
        std::fprintf(stderr, "frame %zu wrong or missing\n", position);
        out.Ok = false;
        return;
      }
      if (k + 1 < count) {
        ctl.Echo(*f);
      } else {
        held = *f;
      }
    }
    const double seconds = Seconds(Clock::now() - start);
    out.StreamSliceRates.push_back(static_cast<double>(count) / seconds);
    out.StreamSeconds[on] += seconds;
    out.StreamFrames[on] += count;
  }
  form.Loop().SetMonitorEnabled(false);  // only the polls are counted
  ctl.Send(UNT);
  ctl.Send(TAD + 8);  // the thermal printer answers SST with two bytes and ETO
  for (std::size_t slice = 0; slice < PollSlices && out.Ok; ++slice) {
    const int on = static_cast<int>(slice & 1);
    form.Loop().SetMonitorEnabled(on != 0);
    const auto start = Clock::now();
    for (int i = 0; i < PollsPerSlice; ++i) {
      if (ctl.Transact(SST).size() != 3) {
        std::fprintf(stderr, "status poll failed\n");
        out.Ok = false;
        return;
      }
    }
    const double seconds = Seconds(Clock::now() - start);
    out.PollSliceRates.push_back(PollsPerSlice / seconds);
    out.PollSeconds[on] += seconds;
    out.Polls[on] += PollsPerSlice;
  }
  ctl.Send(UNT);
  form.Loop().SetMonitorEnabled(false);
}

// The median over neighbouring slice pairs of on / off: robust against a
// slice that met a burst of load from elsewhere.
double MedianPairRatio(const std::vector<double>& rates) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i + 1 < rates.size(); i += 2) ratios.push_back(rates[i + 1] / rates[i]);
  std::sort(ratios.begin(), ratios.end());
  return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  test::ScratchFolder folder;
  std::string medium(MediumBytes, '\0');
  for (std::size_t i = 0; i < medium.size(); ++i)
    medium[i] = static_cast<char>((i * 7 + i / 256 * 13) & 0xFF);
  folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
  folder.Write("TAPE.LIF", medium);
  THpilForm form(folder.File("hpil-server"));
  form.show();

  Figures figures;
  std::atomic<bool> done{false};
  std::thread controller([&] {
    Control(form, medium, figures);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  controller.join();
  if (!figures.Ok) return 1;
  QCoreApplication::processEvents();  // the last batch of monitored frames

  const double off = static_cast<double>(figures.StreamFrames[0]) / figures.StreamSeconds[0];
  const double on = static_cast<double>(figures.StreamFrames[1]) / figures.StreamSeconds[1];
  bench::Report("tape_stream_rate_monitor_off", off, "frames/s");
  bench::Report("tape_stream_rate_monitor_on", on, "frames/s");
  bench::Report("tape_stream_monitor_on_vs_off", on / off, "ratio (goal >= 0.7)");
  bench::Report("tape_stream_monitor_on_vs_off_slice_median", MedianPairRatio(figures.StreamSliceRates), "ratio");
  const double pollOff = figures.Polls[0] / figures.PollSeconds[0];
  const double pollOn = figures.Polls[1] / figures.PollSeconds[1];
  bench::Report("status_poll_rate_monitor_off", pollOff, "polls/s");
  bench::Report("status_poll_rate_monitor_on", pollOn, "polls/s");
  bench::Report("status_poll_monitor_on_vs_off", pollOn / pollOff, "ratio");
  bench::Report("status_poll_monitor_on_vs_off_slice_median", MedianPairRatio(figures.PollSliceRates), "ratio");
  bench::Report("monitor_items_listed", form.Monitor()->Count(), "items");
  return 0;
}
