#include "core/LoopTimer.h"

#include <algorithm>
#include <climits>

namespace hpil {

void LoopTimers::SetClock(std::function<Clock::time_point()> now) {
  std::lock_guard<std::mutex> guard(Lock_);
  Now_ = std::move(now);
}

LoopTimers::Clock::time_point LoopTimers::Now() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Now_ ? Now_() : Clock::now();
}

int LoopTimers::MillisecondsToNext() const {
  std::lock_guard<std::mutex> guard(Lock_);
  bool any = false;
  Clock::time_point next{};
  for (const LoopTimer* timer : Timers_) {
    if (!timer->Armed_) continue;
    if (!any || timer->Due_ < next) next = timer->Due_;
    any = true;
  }
  if (!any) return -1;
  const Clock::time_point now = Now_ ? Now_() : Clock::now();
  if (next <= now) return 0;
  // Rounded up, so that the driver never wakes a moment too early and
  // sleeps again for nothing.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::min<decltype(wait)>(wait, INT_MAX));
}

void LoopTimers::RunDue() {
  std::vector<std::function<void()>*> due;
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (Timers_.empty()) return;
    const Clock::time_point now = Now_ ? Now_() : Clock::now();
    for (LoopTimer* timer : Timers_) {
      if (!timer->Armed_ || now < timer->Due_) continue;
      timer->Armed_ = false;
      due.push_back(&timer->OnDue_);
    }
  }
  // Outside the lock: the work may arm its timer again. Timers are removed
  // only while the driver does not run, so each one outlives this call.
  for (auto* work : due) (*work)();
}

void LoopTimers::Add(LoopTimer* timer) {
  std::lock_guard<std::mutex> guard(Lock_);
  Timers_.push_back(timer);
}

void LoopTimers::Remove(LoopTimer* timer) {
  std::lock_guard<std::mutex> guard(Lock_);
  Timers_.erase(std::remove(Timers_.begin(), Timers_.end(), timer), Timers_.end());
}

LoopTimer::LoopTimer(LoopTimers& timers, std::function<void()> onDue)
    : Timers_(timers), OnDue_(std::move(onDue)) {
  Timers_.Add(this);
}

LoopTimer::~LoopTimer() { Timers_.Remove(this); }

void LoopTimer::Arm(LoopTimers::Clock::duration after) {
  const LoopTimers::Clock::time_point due = Timers_.Now() + after;
  std::lock_guard<std::mutex> guard(Timers_.Lock_);
  Due_ = due;
  Armed_ = true;
}

void LoopTimer::Disarm() {
  std::lock_guard<std::mutex> guard(Timers_.Lock_);
  Armed_ = false;
}

bool LoopTimer::Armed() const {
  std::lock_guard<std::mutex> guard(Timers_.Lock_);
  return Armed_;
}

}  // namespace hpil
