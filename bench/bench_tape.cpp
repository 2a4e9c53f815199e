// Cassette drive throughput: a whole large medium streamed through the loop
// over a pseudo-terminal, each data frame released by its return, against a
// bare pseudo-terminal round trip of the same frames measured in this run;
// the format of the large medium against plain positioned writes of the same
// records; and the peak memory before and after the stream.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/WireCodec.h"
#include "devices/TapeUnit.h"
#include "support/LinkHarness.h"

using namespace hpil;
using namespace hpil::frames;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t Records = 2464;
constexpr std::size_t MediumBytes = Records * XTapeDevice::RecordSize;  // 630784 frames

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The controller's side of one stream, the same for both servers: takes each
// frame, checks it and sends it back around the loop. The stream is taken in
// slices, alternating between the two servers so that both meet the same load
// of the machine; between slices the last frame is held back, which pauses
// the stream until the next slice sends it back.
struct StreamRun {
  test::TestController* Ctl = nullptr;
  const std::string* Expected = nullptr;
  std::size_t Position = 0;
  std::optional<Frame> Held;
  double Seconds = 0;
  std::vector<double> SliceRates;

  bool Slice(std::size_t count) {
    const auto start = Clock::now();
    if (Held) {
      Ctl->Echo(*Held);
    } else {
      Ctl->Send(SDA);  // starts the stream
    }
    for (std::size_t k = 0; k < count; ++k, ++Position) {
      const std::optional<Frame> f = Ctl->Receive(std::chrono::seconds(10));
      const auto want = static_cast<std::uint8_t>((*Expected)[Position]);
      if (!f || *f != want) {
        std::fprintf(stderr, "frame %zu: got %s0x%03X, wanted 0x%03X\n", Position,
                     f ? "" : "nothing ", f ? *f : 0, want);
        return false;
      }
      if (k + 1 < count) {
        Ctl->Echo(*f);
      } else {
        Held = *f;
      }
    }
    const double seconds = ::Seconds(Clock::now() - start);
    Seconds += seconds;
    SliceRates.push_back(static_cast<double>(count) / seconds);
    return true;
  }
};

// The limit: a server that does nothing but answer each returned frame with
// the next one, on a bare pseudo-terminal.
class BareServer {
 public:
  explicit BareServer(const std::string& bytes) {
    Master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (Master_ < 0 || ::grantpt(Master_) != 0 || ::unlockpt(Master_) != 0) return;
    Ctl = std::make_unique<test::TestController>(::ptsname(Master_));
    Thread_ = std::thread([this, &bytes] {
      FrameDecoder decoder;
      std::size_t next = 0;
      std::uint8_t byte;
      // Stays until the line hangs up, so that its end cannot show in the
      // memory figures of the stream.
      while (::read(Master_, &byte, 1) == 1) {
        if (!decoder.Push(byte) || next == bytes.size()) continue;
        const WireBytes wire = EncodeFrame(static_cast<std::uint8_t>(bytes[next++]));
        if (::write(Master_, wire.Bytes, wire.Count) != static_cast<ssize_t>(wire.Count)) break;
      }
    });
  }
  ~BareServer() {
    Ctl.reset();  // a hang-up ends a read that still waits
    if (Thread_.joinable()) Thread_.join();
    if (Master_ >= 0) ::close(Master_);
  }
  std::unique_ptr<test::TestController> Ctl;

 private:
  int Master_ = -1;
  std::thread Thread_;
};

// Positioned writes of every record over an existing file and one flush:
// what a format cannot beat.
double PlainWrites(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR);
  std::vector<std::uint8_t> record(XTapeDevice::RecordSize, 0xFF);
  const auto start = Clock::now();
  for (std::size_t r = 0; r < Records; ++r)
    if (::pwrite(fd, record.data(), record.size(), static_cast<off_t>(r * record.size())) < 0) break;
  ::fdatasync(fd);
  const double seconds = Seconds(Clock::now() - start);
  ::close(fd);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  test::LinkHarness link;
  std::string medium(MediumBytes, '\0');
  for (std::size_t i = 0; i < medium.size(); ++i)
    medium[i] = static_cast<char>((i * 7 + i / 256 * 13) & 0xFF);  // every value, some two-byte frames
  link.Folder.Write("TAPE.LIF", medium);
  if (!link.Start()) {
    std::fprintf(stderr, "the link did not start\n");
    return 1;
  }
  test::TestController& ctl = link.Ctl();

  BareServer bareServer(medium);
  if (!bareServer.Ctl || !bareServer.Ctl->IsOpen()) return 1;
  StreamRun bare, tape;
  bare.Ctl = bareServer.Ctl.get();
  tape.Ctl = &ctl;
  bare.Expected = tape.Expected = &medium;
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 2);  // record 0 into the buffer; SDA starts the stream

  const long rssBefore = PeakRssKb();
  constexpr std::size_t Slices = 32;
  long rssWarm = 0;  // after the first slice has run every path once
  for (std::size_t i = 0; i < Slices; ++i) {
    if (!bare.Slice(MediumBytes / Slices) || !tape.Slice(MediumBytes / Slices)) return 1;
    if (i == 0) rssWarm = PeakRssKb();
  }
  const long rssAfter = PeakRssKb();
  const double stream = tape.Seconds;

  // A status answer ends the stream. Then format the large medium through the
  // loop; the next status answer comes once the format is done.
  if (ctl.Transact(SST) != std::vector<Frame>{0x000, ETO}) {
    std::fprintf(stderr, "status after the stream is not sound\n");
    return 1;
  }
  ctl.Send(UNT);
  link.Folder.Write("PLAIN.LIF", medium);
  double format = 1e9, plain = 1e9;
  for (int round = 0; round < 5; ++round) {
    link.Folder.Write("TAPE.LIF", medium);  // same inode: the drive keeps it open
    const auto formatStart = Clock::now();
    ctl.Send(LAD + 2);
    ctl.Send(DDL + 5);
    ctl.Send(UNL);
    ctl.Send(TAD + 2);
    const std::vector<Frame> status = ctl.Transact(SST, std::chrono::seconds(60));
    format = std::min(format, Seconds(Clock::now() - formatStart));
    ctl.Send(UNT);
    plain = std::min(plain, PlainWrites(link.Folder.File("PLAIN.LIF")));
    if (status != std::vector<Frame>{0x000, ETO} ||
        link.Folder.Read("TAPE.LIF") != std::string(MediumBytes, '\xFF')) {
      std::fprintf(stderr, "format failed\n");
      return 1;
    }
  }

  const double frames = static_cast<double>(MediumBytes);
  std::printf("tape_stream_frames: %zu frames\n", MediumBytes);
  std::printf("bare_pty_round_trip_rate: %.0f frames/s\n", frames / bare.Seconds);
  std::printf("tape_stream_rate: %.0f frames/s\n", frames / stream);
  std::printf("tape_stream_vs_bare: %.2f ratio\n", bare.Seconds / stream);
  std::vector<double> sliceRatios;
  for (std::size_t i = 0; i < Slices; ++i) sliceRatios.push_back(tape.SliceRates[i] / bare.SliceRates[i]);
  std::printf("tape_stream_vs_bare_slice_median: %.2f ratio\n", Median(sliceRatios));
  std::printf("tape_stream_vs_bare_slice_lowest: %.2f ratio\n",
              *std::min_element(sliceRatios.begin(), sliceRatios.end()));
  std::printf("tape_format_large_best_of_5: %.1f ms\n", format * 1000);
  std::printf("plain_positioned_writes_large_best_of_5: %.1f ms\n", plain * 1000);
  std::printf("tape_format_vs_plain_writes: %.2f ratio\n", format / plain);
  std::printf("peak_rss_before_stream: %ld kB\n", rssBefore);
  std::printf("peak_rss_after_first_slice: %ld kB\n", rssWarm);
  std::printf("peak_rss_after_stream: %ld kB\n", rssAfter);
  std::printf("peak_rss_growth_after_first_slice: %ld kB\n", rssAfter - rssWarm);
  return 0;
}
