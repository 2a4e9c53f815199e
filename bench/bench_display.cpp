// How fast the display device takes text as listener: 100,000 data bytes
// through the loop, timed until the last one is in CONSOLE.TXT, with the
// console window painting alongside; against a bare reader that takes the
// same bytes from a pseudo-terminal one byte at a time, as the loop driver
// does, in the same run.
#include <sys/stat.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Frame.h"
#include "host/SerialPort.h"
#include "support/LinkHarness.h"
#include "support/TestController.h"
#include "ui/ConsoleWidget.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace hpil;

constexpr std::size_t ByteCount = 100000;
constexpr int Rounds = 3;

// Lines of 78 printable characters and CR LF.
std::vector<std::uint8_t> Payload() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(ByteCount);
  for (std::size_t i = 0; bytes.size() < ByteCount; ++i) {
    if (bytes.size() % 80 == 78) {
      bytes.push_back('\r');
      bytes.push_back('\n');
    } else {
      bytes.push_back(static_cast<std::uint8_t>(0x20 + i % 0x5B));
    }
  }
  return bytes;
}

double BareSeconds(const std::vector<std::uint8_t>& payload) {
  std::unique_ptr<SerialPort> port = OpenSerialPort("PTY");
  if (!port) return -1;
  port->ReadLineSettings();
  port->ApplyLineSettings(LineSettings{});
  test::TestController writer(port->PeerPath());
  const auto start = Clock::now();
  std::thread sender([&] { writer.SendBytes(payload); });
  std::size_t got = 0;
  std::uint8_t byte = 0;
  while (got < payload.size()) {
    if (port->BytesWaiting() > 0 && port->ReadByte(byte))
      ++got;
    else
      port->WaitReadable(-1, 100);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sender.join();
  return seconds;
}

long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

double LoopSeconds(const std::vector<std::uint8_t>& payload, ConsoleWidget& window) {
  test::LinkHarness link;
  link.TheLink.Services.Console = &window.Screen();
  if (!link.Start()) return -1;
  link.Ctl().Send(frames::DCL);  // opens the console and its log
  const std::string log = link.Folder.File("CONSOLE.TXT");

  QEventLoop events;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &events, [&] {
    if (FileSize(log) == 0) events.quit();
  });
  check.start(1);
  events.exec();

  const auto start = Clock::now();
  std::thread sender([&] {
    link.Ctl().Send(frames::LAD + 1);
    link.Ctl().SendBytes(payload);
    link.Ctl().Send(frames::UNL);
  });
  const auto deadline = start + std::chrono::seconds(120);
  bool complete = false;
  QObject::disconnect(&check, nullptr, nullptr, nullptr);
  QObject::connect(&check, &QTimer::timeout, &events, [&] {
    complete = FileSize(log) == static_cast<long>(payload.size());
    if (complete || Clock::now() > deadline) events.quit();
  });
  events.exec();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sender.join();
  return complete ? seconds : -1;
}

// The same bytes through the loop with no device listening, timed until the
// terminator's answer to an SAI sent after them: the driver's own share.
double IdleLoopSeconds(const std::vector<std::uint8_t>& payload) {
  test::LinkHarness link;
  if (!link.Start()) return -1;
  const auto start = Clock::now();
  std::thread sender([&] { link.Ctl().SendBytes(payload); });
  sender.join();
  const std::vector<Frame> answer = link.Ctl().Transact(frames::SAI, std::chrono::seconds(120));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return answer == std::vector<Frame>{0x0FF, frames::ETO} ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ConsoleWidget window;
  const std::vector<std::uint8_t> payload = Payload();
  double bare = 1e9;
  double loop = 1e9;
  double idle = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    bare = std::min(bare, BareSeconds(payload));
    const double seconds = LoopSeconds(payload, window);
    if (seconds < 0) {
      std::printf("display_loop: failed (the log never held every byte)\n");
      return 1;
    }
    loop = std::min(loop, seconds);
    const double passing = IdleLoopSeconds(payload);
    if (passing > 0) idle = std::min(idle, passing);
  }
  std::printf("display_bytes: %zu bytes\n", payload.size());
  std::printf("bare_pty_read: %.1f ms\n", bare * 1000);
  std::printf("loop_no_listener: %.1f ms\n", idle * 1000);
  std::printf("display_loop_to_log: %.1f ms\n", loop * 1000);
  std::printf("display_vs_bare: %.2f ratio (goal at most 2)\n", loop / bare);
  return 0;
}
