// Shared measuring helpers for the benchmarks: a bare pseudo-terminal round
// trip as the limit, clocks, and memory readings.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace hpil::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory now, in KiB.
inline long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long PeakResidentKiB() {
  long peak = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
    std::fclose(f);
  }
  return peak;
}

inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Round trips per second over a bare pseudo-terminal: one byte out, an echo
// thread waiting on the master side with poll() sends it back.
inline double BareRoundTripRate(int roundTrips) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  std::thread echo([&] {
    unsigned char byte;
    for (int i = 0; i < roundTrips; ++i) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, -1);
      if (read(master, &byte, 1) != 1) break;
      if (write(master, &byte, 1) != 1) break;
    }
  });
  // The client waits as the test controller does (poll, then read), so the
  // ratio against the loop isolates the server side.
  const auto start = Clock::now();
  unsigned char byte = 0x41;
  for (int i = 0; i < roundTrips; ++i) {
    if (write(slave, &byte, 1) != 1) break;
    pollfd p{slave, POLLIN, 0};
    poll(&p, 1, -1);
    if (read(slave, &byte, 1) != 1) break;
  }
  const double elapsed = Seconds(Clock::now() - start);
  echo.join();
  close(slave);
  close(master);
  return roundTrips / elapsed;
}

inline void Report(const std::string& name, double value, const char* unit) {
  std::printf("%s: %.4g %s\n", name.c_str(), value, unit);
  std::fflush(stdout);
}

}  // namespace hpil::bench
