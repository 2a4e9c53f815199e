// Cassette drive throughput: a whole large medium streamed through the loop
// over a pseudo-terminal, each data frame released by its return, against a
// bare pseudo-terminal round trip of the same frames measured in this run;
// the format of the large medium against plain positioned writes of the same
// records; and the peak memory before and after the stream.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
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

// The controller's side, the same in both runs: takes each frame, checks it,
// sends it back around the loop; the last one is kept. False on a wrong or
// missing frame.
bool TakeStream(test::TestController& ctl, const std::string& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::optional<Frame> f = ctl.Receive(std::chrono::seconds(10));
    if (!f || *f != static_cast<std::uint8_t>(expected[i])) {
      std::fprintf(stderr, "frame %zu: got %s0x%03X, wanted 0x%03X\n", i, f ? "" : "nothing ",
                   f ? *f : 0, static_cast<std::uint8_t>(expected[i]));
      return false;
    }
    if (i + 1 < expected.size()) ctl.Echo(*f);
  }
  return true;
}

// The limit: a server that does nothing but answer each returned frame with
// the next one, on a bare pseudo-terminal.
double BareRoundTrip(const std::string& bytes, bool& ok) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ok = false;
    return 0;
  }
  test::TestController ctl(::ptsname(master));
  std::thread server([&] {
    FrameDecoder decoder;
    std::size_t next = 0;
    std::uint8_t byte;
    while (next < bytes.size() && ::read(master, &byte, 1) == 1) {
      if (!decoder.Push(byte)) continue;
      const WireBytes wire = EncodeFrame(static_cast<std::uint8_t>(bytes[next++]));
      if (::write(master, wire.Bytes, wire.Count) != static_cast<ssize_t>(wire.Count)) break;
    }
  });
  const auto start = Clock::now();
  ctl.Send(SDA);  // the first frame is answered like every returned one
  ok = TakeStream(ctl, bytes);
  const double seconds = Seconds(Clock::now() - start);
  server.join();
  ::close(master);
  return seconds;
}

// Positioned writes of every record and one flush: what a format cannot beat.
double PlainWrites(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::vector<std::uint8_t> record(XTapeDevice::RecordSize, 0xFF);
  const auto start = Clock::now();
  for (std::size_t r = 0; r < Records; ++r)
    if (::pwrite(fd, record.data(), record.size(), static_cast<off_t>(r * record.size())) < 0) break;
  ::fdatasync(fd);
  const double seconds = Seconds(Clock::now() - start);
  ::close(fd);
  return seconds;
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

  bool bareOk = false;
  const double bare = BareRoundTrip(medium, bareOk);

  const long rssBefore = PeakRssKb();
  ctl.Send(TAD + 2);
  ctl.Send(DDT + 2);
  const auto start = Clock::now();
  ctl.Send(SDA);
  const bool streamOk = TakeStream(ctl, medium);
  const double stream = Seconds(Clock::now() - start);
  const long rssAfter = PeakRssKb();
  if (!bareOk || !streamOk) return 1;

  // A status answer ends the stream. Then format the large medium through the
  // loop; the next status answer comes once the format is done.
  if (ctl.Transact(SST) != std::vector<Frame>{0x000, ETO}) {
    std::fprintf(stderr, "status after the stream is not sound\n");
    return 1;
  }
  ctl.Send(UNT);
  ctl.Send(LAD + 2);
  const auto formatStart = Clock::now();
  ctl.Send(DDL + 5);
  ctl.Send(UNL);
  ctl.Send(TAD + 2);
  const std::vector<Frame> status = ctl.Transact(SST, std::chrono::seconds(60));
  const double format = Seconds(Clock::now() - formatStart);
  const double plain = PlainWrites(link.Folder.File("PLAIN.LIF"));
  if (status != std::vector<Frame>{0x000, ETO} ||
      link.Folder.Read("TAPE.LIF") != std::string(MediumBytes, '\xFF')) {
    std::fprintf(stderr, "format failed\n");
    return 1;
  }

  const double frames = static_cast<double>(MediumBytes);
  std::printf("tape_stream_frames: %zu frames\n", MediumBytes);
  std::printf("bare_pty_round_trip_rate: %.0f frames/s\n", frames / bare);
  std::printf("tape_stream_rate: %.0f frames/s\n", frames / stream);
  std::printf("tape_stream_vs_bare: %.2f ratio\n", bare / stream);
  std::printf("tape_format_large: %.1f ms\n", format * 1000);
  std::printf("plain_positioned_writes_large: %.1f ms\n", plain * 1000);
  std::printf("tape_format_vs_plain_writes: %.2f ratio\n", format / plain);
  std::printf("peak_rss_before_stream: %ld kB\n", rssBefore);
  std::printf("peak_rss_after_stream: %ld kB\n", rssAfter);
  std::printf("peak_rss_growth_during_stream: %ld kB\n", rssAfter - rssBefore);
  return 0;
}
