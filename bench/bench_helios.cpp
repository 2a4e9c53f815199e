// Lines of 24 characters sent to the thermal printer through the loop, as
// lines per second, against the bare pseudo-terminal time for the same bytes
// (read one byte at a time, as the driver reads them) measured in this run.
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Frame.h"
#include "host/SerialPort.h"
#include "support/FakeHeliosWindow.h"
#include "support/LinkHarness.h"

using namespace hpil;
using namespace hpil::bench;

namespace {

constexpr int LineCount = 2000;
constexpr int Rounds = 3;
constexpr Frame PrinterAddress = 8;

std::vector<std::uint8_t> PrintBytes() {
  std::vector<std::uint8_t> bytes;
  for (int line = 0; line < LineCount; ++line) {
    for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + (line + i) % 26));
    bytes.push_back('\r');
  }
  return bytes;
}

// The window the lines go to: a counting stand-in (swap in the real one here).
std::unique_ptr<test::FakeHeliosWindow> MakeWindow() {
  auto window = std::make_unique<test::FakeHeliosWindow>();
  window->KeepLines = false;
  return window;
}

// Seconds to move the bytes through the loop until the last line is printed.
double LoopSeconds(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<test::FakeHeliosWindow> window = MakeWindow();
  test::LinkHarness link;
  link.TheLink.Services.HeliosWindow = window.get();
  if (!link.Start()) return -1;
  test::TestController& ctl = link.Ctl();
  // Open the window first, and wait until it is: the status poll answers after it.
  ctl.Send(frames::LAD + PrinterAddress);
  ctl.Send('\n');
  ctl.Send(frames::TAD + PrinterAddress);
  if (ctl.Transact(frames::SST).size() != 3) return -1;
  const std::size_t before = window->LineCount();
  const Clock::time_point start = Clock::now();
  ctl.SendBytes(bytes);
  if (!window->WaitForLines(before + LineCount, std::chrono::seconds(120))) return -1;
  const double seconds = Seconds(Clock::now() - start);
  link.Shutdown();
  return seconds;
}

// Seconds for the same bytes over a bare pseudo-terminal, read as the driver
// reads: one byte per read, a wait on the port when nothing is there.
double BarePtySeconds(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<SerialPort> port = OpenSerialPort("PTY");
  if (!port) return -1;
  test::TestController writer(port->PeerPath());
  if (!writer.IsOpen()) return -1;
  const Clock::time_point start = Clock::now();
  std::thread send([&] { writer.SendBytes(bytes); });
  std::size_t got = 0;
  std::uint8_t byte = 0;
  while (got < bytes.size()) {
    if (port->ReadByte(byte)) {
      ++got;
    } else if (port->WaitReadable(-1, 5000) != WaitResult::Readable) {
      break;
    }
  }
  const double seconds = Seconds(Clock::now() - start);
  send.join();
  return got == bytes.size() ? seconds : -1;
}

double Best(double (*measure)(const std::vector<std::uint8_t>&),
            const std::vector<std::uint8_t>& bytes) {
  double best = -1;
  for (int round = 0; round < Rounds; ++round) {
    const double s = measure(bytes);
    if (s > 0 && (best < 0 || s < best)) best = s;
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::uint8_t> bytes = PrintBytes();
  const double bare = Best(BarePtySeconds, bytes);
  const double loop = Best(LoopSeconds, bytes);
  if (bare <= 0 || loop <= 0) {
    std::fprintf(stderr, "bench_helios: measurement failed\n");
    return 1;
  }
  Report("printer lines of 24 characters through the loop", LineCount / loop, "per s");
  Report("same bytes over a bare pty", LineCount / bare, "lines per s");
  Report("printer line rate / bare pty line rate", bare / loop, "");
  return 0;
}
