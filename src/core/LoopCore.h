// Loop-core state shared by the driver and the devices: the reply queue with
// PendingTalker and SendArmed (one lock), the monitor and stop flags, and the
// wake-up descriptor that lets an idle driver sleep on the port.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>

#include "core/Frame.h"
#include "core/Host.h"
#include "core/LoopTimer.h"

namespace hpil {

class XDevice;

class LoopCore {
 public:
  static constexpr std::size_t QueueCapacity = 32;

  explicit LoopCore(Host* host = nullptr);
  ~LoopCore();
  LoopCore(const LoopCore&) = delete;
  LoopCore& operator=(const LoopCore&) = delete;

  // Reply queue, used by the devices on the loop thread.
  void QueueReply(Frame frame);  // dropped when 32 frames already wait
  void ClearReplies();           // empties, drops PendingTalker, disarms
  XDevice* PendingTalker() const;
  void SetPendingTalker(XDevice* device);

  // Window thread: queue IDY 00 with service request and arm the writer.
  void RequestService();

  // Driver side.
  std::size_t QueuedCount() const;
  bool SendArmed() const;
  void ArmIfPending();                  // step 3.7: arm when something waits
  std::optional<Frame> TakeArmedReply();  // oldest frame if armed; disarms
  // PendingTalker when the queue is empty and the device talks (step 3.6).
  XDevice* TalkerToAsk() const;
  // Shutdown: PendingTalker must never name a freed device.
  void ForgetPendingTalker();

  // Wake-up descriptor: readable after Wake() until DrainWake().
  int WakeFd() const { return WakeFd_; }
  void Wake();
  void DrainWake();

  // Asks the driver to leave its loop (it clears StopRequested when it has).
  void RequestStop() {
    StopRequested = true;
    SignalStop();
  }

  // Stop descriptor: readable from a stop or terminate request until the
  // driver has left its loop. A write that waits for the line gives up on it.
  int StopFd() const { return StopFd_; }
  void SignalStop();  // also wakes the driver
  void ClearStop();
  // Window thread: the driver holds still between passes from PauseDriver
  // until the matching ResumeDriver (pauses nest). Never waits for the driver.
  void PauseDriver();
  void ResumeDriver();
  bool DriverPaused() const { return Pauses_.load() > 0; }

  // Timed work that the driver runs on the loop thread.
  LoopTimers& Timers() { return Timers_; }

  Host& HostServices() { return *Host_; }
  void SetHost(Host* host);

  std::atomic<bool> MonitorEnabled{false};
  std::atomic<bool> StopRequested{false};

 private:
  mutable std::mutex Lock_;
  std::array<Frame, QueueCapacity> Queue_{};
  std::size_t Head_ = 0;
  std::size_t Count_ = 0;
  bool SendArmed_ = false;
  XDevice* PendingTalker_ = nullptr;
  Host DefaultHost_;
  Host* Host_;
  int WakeFd_ = -1;
  int StopFd_ = -1;
  std::atomic<int> Pauses_{0};
  LoopTimers Timers_;
};

// Pauses the driver for the lifetime of the guard.
class DriverPause {
 public:
  explicit DriverPause(LoopCore* loop) : Loop_(loop) {
    if (Loop_) Loop_->PauseDriver();
  }
  ~DriverPause() {
    if (Loop_) Loop_->ResumeDriver();
  }
  DriverPause(const DriverPause&) = delete;
  DriverPause& operator=(const DriverPause&) = delete;

 private:
  LoopCore* Loop_;
};

}  // namespace hpil
