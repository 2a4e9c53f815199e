// Timed work on the loop thread: when timers fall due, and that a sleeping
// driver wakes for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/InterfaceLine.h"
#include "core/InterfaceUnit.h"
#include "core/LoopCore.h"
#include "core/LoopTimer.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace std::chrono_literals;

TEST(LoopTimer, FallsDueOnceAtItsTimeAndMayBeArmedAgain) {
  LoopTimers timers;
  LoopTimers::Clock::time_point now{};
  timers.SetClock([&] { return now; });
  int firstRuns = 0, secondRuns = 0;
  LoopTimer first(timers, [&] { ++firstRuns; });
  LoopTimer second(timers, [&] {
    if (++secondRuns == 1) second.Arm(5ms);  // armed again from its own work
  });
  EXPECT_EQ(timers.MillisecondsToNext(), -1);
  first.Arm(30ms);
  second.Arm(std::chrono::microseconds(10500));
  EXPECT_EQ(timers.MillisecondsToNext(), 11) << "rounded up: never woken too early";
  first.Arm(20ms);  // replaces the earlier arming
  now += 10500us;
  timers.RunDue();
  EXPECT_EQ(secondRuns, 1);
  EXPECT_EQ(firstRuns, 0);
  EXPECT_EQ(timers.MillisecondsToNext(), 5);
  now += 20ms;
  EXPECT_EQ(timers.MillisecondsToNext(), 0) << "overdue";
  timers.RunDue();
  timers.RunDue();
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, 2);
  EXPECT_EQ(timers.MillisecondsToNext(), -1);
  first.Arm(1ms);
  first.Disarm();
  EXPECT_FALSE(first.Armed());
  {
    LoopTimer gone(timers, [] { FAIL() << "a freed timer never runs"; });
    gone.Arm(0ms);
  }
  now += 1h;
  timers.RunDue();
  EXPECT_EQ(firstRuns, 1);
}

TEST(LoopTimer, ASleepingDriverWakesWhenATimerFallsDue) {
  LoopCore loop;
  // No port: the driver sleeps on its wake-up descriptor alone.
  InterfaceLine line(loop, "NOWHERE", LineSettings{}, [](const std::string&) { return nullptr; });
  XInterface driver(loop, line, {}, 1);
  std::atomic<bool> ran{false};
  std::atomic<bool> onLoopThread{false};
  std::thread::id testThread = std::this_thread::get_id();
  LoopTimer timer(loop.Timers(), [&] {
    onLoopThread = std::this_thread::get_id() != testThread;
    ran = true;
  });
  driver.Start();
  timer.Arm(20ms);
  loop.Wake();  // armed from outside the loop thread: the driver must look again
  EXPECT_TRUE(test::WaitFor([&] { return ran.load(); }));
  EXPECT_TRUE(onLoopThread);
  driver.Stop();
}

}  // namespace
}  // namespace hpil
