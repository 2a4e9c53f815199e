// The printer benchmarks' shared run: the real link on a pseudo-terminal, a
// controller on a thread of its own that addresses the printer and waits for
// a poll answer, then sends the bytes; this thread is the window thread and
// keeps handling events (the loop's calls into the window need it) until the
// measured work is done.
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "support/LinkHarness.h"
#include "support/TestController.h"
#include "ui/QtHost.h"

namespace hpil::bench {

struct PrinterRun {
  // On the controller thread before the clock starts: addresses the printer
  // and waits for an answer. False when it failed.
  std::function<bool(test::TestController&)> Prepare;
  // On the controller thread after the bytes (may be empty). False when it failed.
  std::function<bool(test::TestController&)> Finish;
  // On the window thread: the measured work is done; sent says that the
  // controller has sent everything and finished.
  std::function<bool(bool sent)> Done;
};

// Seconds from the first byte until run.Done holds; -1 when the link does
// not start, a step fails or two minutes pass. link's services are set by
// the caller; the link is started here and shut down before returning.
inline double TimedPrinterRun(QtHost& host, test::LinkHarness& link,
                              const std::vector<std::uint8_t>& bytes, const PrinterRun& run) {
  if (!link.Start()) return -1;
  test::TestController& ctl = link.Ctl();
  std::atomic<bool> started{false}, sent{false}, failed{false};
  Clock::time_point start;
  std::thread controller([&] {
    if (!run.Prepare(ctl)) {
      failed = true;
      return;
    }
    start = Clock::now();
    started = true;
    ctl.SendBytes(bytes);
    if (run.Finish && !run.Finish(ctl)) {
      failed = true;
      return;
    }
    sent = true;
  });
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  auto done = [&] { return started && !failed && run.Done(sent); };
  host.WaitProcessingEvents([&] { return failed || Clock::now() > deadline || done(); });
  QCoreApplication::processEvents();  // what the loop handed over last
  const Clock::time_point end = Clock::now();
  const bool complete = done();
  controller.join();
  link.Shutdown();
  return complete ? Seconds(end - start) : -1;
}

}  // namespace hpil::bench
