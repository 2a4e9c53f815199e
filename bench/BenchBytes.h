// A stream of bytes over a bare pseudo-terminal, read one byte at a time as
// the loop driver reads them: the limit that the loop benchmarks compare with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "host/SerialPort.h"
#include "support/TestController.h"

namespace hpil::bench {

// Seconds to read the bytes on the server side of a fresh pseudo-terminal;
// -1 when it fails.
inline double BareReadSeconds(const std::vector<std::uint8_t>& bytes) {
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

// Bare time over loop time, measured in alternating rounds so that both see
// the same load; the median of the rounds' ratios, and the best times.
struct RatioResult {
  double Ratio = -1;
  double BestBare = -1;
  double BestLoop = -1;
};
inline RatioResult MedianRatio(double (*bare)(const std::vector<std::uint8_t>&),
                               double (*loop)(const std::vector<std::uint8_t>&),
                               const std::vector<std::uint8_t>& bytes, int rounds = 5) {
  RatioResult result;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double b = bare(bytes);
    const double l = loop(bytes);
    if (b <= 0 || l <= 0) continue;
    ratios.push_back(b / l);
    if (result.BestBare < 0 || b < result.BestBare) result.BestBare = b;
    if (result.BestLoop < 0 || l < result.BestLoop) result.BestLoop = l;
  }
  if (ratios.empty()) return result;
  std::sort(ratios.begin(), ratios.end());
  result.Ratio = ratios[ratios.size() / 2];
  return result;
}

}  // namespace hpil::bench
