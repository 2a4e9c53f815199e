// Lines of 24 characters sent to the thermal printer through the loop, as
// lines per second, against the bare pseudo-terminal time for the same bytes
// (read one byte at a time, as the driver reads them) measured in this run.
// The lines are drawn by the real printer window (offscreen); a counting
// stand-in for the window shows what the loop and the intake alone allow.
#include <QApplication>
#include <atomic>
#include <memory>
#include <vector>

#include "BenchBytes.h"
#include "BenchLink.h"
#include "BenchSupport.h"
#include "core/Frame.h"
#include "host/SerialPort.h"
#include "support/FakeHeliosWindow.h"
#include "support/LinkHarness.h"
#include "ui/QtHeliosWindow.h"
#include "ui/QtHost.h"

using namespace hpil;
using namespace hpil::bench;

namespace {

constexpr int LineCount = 2000;
constexpr Frame PrinterAddress = 8;

std::vector<std::uint8_t> PrintBytes() {
  std::vector<std::uint8_t> bytes;
  for (int line = 0; line < LineCount; ++line) {
    for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + (line + i) % 26));
    bytes.push_back('\r');
  }
  return bytes;
}

// Counts the lines handed on to the window behind it.
class CountingWindow : public HeliosWindowSeam {
 public:
  explicit CountingWindow(HeliosWindowSeam& window) : Window_(window) {}
  void ShowPrinterWindow() override { Window_.ShowPrinterWindow(); }
  void ClosePrinterWindow() override { Window_.ClosePrinterWindow(); }
  bool WindowExists() const override { return Window_.WindowExists(); }
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status) override {
    Window_.PrintLine(line, status);
    ++Lines_;
  }
  std::size_t Lines() const { return Lines_.load(); }

 private:
  HeliosWindowSeam& Window_;
  std::atomic<std::size_t> Lines_{0};
};

// Seconds to move the bytes through the loop until the last line is printed.
double LoopSeconds(const std::vector<std::uint8_t>& bytes, bool realWindow) {
  QtHost host;
  test::LinkHarness link(&host);
  test::FakeHeliosWindow standIn;
  standIn.KeepLines = false;
  QtHeliosWindow real(host, link.Settings);
  CountingWindow window(realWindow ? static_cast<HeliosWindowSeam&>(real) : standIn);
  link.TheLink.Services.HeliosWindow = &window;
  std::atomic<std::size_t> before{0};
  PrinterRun run;
  run.Prepare = [&](test::TestController& ctl) {
    // Open the window first, and wait until it is: the status poll answers after it.
    ctl.Send(frames::LAD + PrinterAddress);
    ctl.Send('\n');
    ctl.Send(frames::TAD + PrinterAddress);
    if (ctl.Transact(frames::SST).size() != 3) return false;
    before = window.Lines();
    return true;
  };
  run.Done = [&](bool) { return window.Lines() >= before + LineCount; };
  return TimedPrinterRun(host, link, bytes, run);
}

double LoopWithWindowSeconds(const std::vector<std::uint8_t>& bytes) {
  return LoopSeconds(bytes, true);
}
double LoopWithStandInSeconds(const std::vector<std::uint8_t>& bytes) {
  return LoopSeconds(bytes, false);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::vector<std::uint8_t> bytes = PrintBytes();
  const RatioResult window = MedianRatio(BareReadSeconds, LoopWithWindowSeconds, bytes);
  const RatioResult standIn = MedianRatio(BareReadSeconds, LoopWithStandInSeconds, bytes, 3);
  if (window.Ratio <= 0 || standIn.Ratio <= 0) {
    std::fprintf(stderr, "bench_helios: measurement failed\n");
    return 1;
  }
  Report("printer lines of 24 characters through the loop", LineCount / window.BestLoop, "per s");
  Report("same bytes over a bare pty", LineCount / window.BestBare, "lines per s");
  Report("printer line rate / bare pty line rate (median of rounds)", window.Ratio, "");
  Report("printer lines through the loop without the window", LineCount / standIn.BestLoop, "per s");
  Report("line rate without the window / bare pty line rate (median)", standIn.Ratio, "");
  return 0;
}
