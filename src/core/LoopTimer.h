// Timed work on the loop thread. A device arms a timer while it handles a
// frame; the driver, which sleeps on the port while the line is quiet, wakes
// when the earliest timer falls due and runs it between passes, so the work
// runs on the loop thread like every frame handler and needs no lock of its own.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace hpil {

class LoopTimer;

class LoopTimers {
 public:
  using Clock = std::chrono::steady_clock;

  // The clock every timer reads; tests put a clock of their own here.
  void SetClock(std::function<Clock::time_point()> now);
  Clock::time_point Now() const;

  // Driver: milliseconds until the earliest armed timer is due (0 when one
  // is due now), -1 when none is armed.
  int MillisecondsToNext() const;
  // Driver: runs every due timer once, disarmed before it runs.
  void RunDue();

 private:
  friend class LoopTimer;
  void Add(LoopTimer* timer);
  void Remove(LoopTimer* timer);

  mutable std::mutex Lock_;
  std::function<Clock::time_point()> Now_;
  std::vector<LoopTimer*> Timers_;
};

class LoopTimer {
 public:
  LoopTimer(LoopTimers& timers, std::function<void()> onDue);
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Due `after` from now, replacing an earlier arming. Armed on the loop
  // thread, the driver sees it before it next sleeps; from another thread,
  // wake the driver after arming (LoopCore::Wake).
  void Arm(LoopTimers::Clock::duration after);
  void Disarm();
  bool Armed() const;

 private:
  friend class LoopTimers;
  LoopTimers& Timers_;
  std::function<void()> OnDue_;
  bool Armed_ = false;             // under the timers' lock
  LoopTimers::Clock::time_point Due_{};
};

}  // namespace hpil
