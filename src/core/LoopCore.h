// Loop-core state shared by the driver and the devices: the reply queue with
// PendingTalker and SendArmed (one lock), the monitor and stop flags, and the
// wake-up descriptor that lets an idle driver sleep on the port.
//
// Threads: the devices and the driver use the reply queue on the loop thread;
// the window thread may call RequestService, SetMonitorEnabled, RequestStop
// and PauseDriver/ResumeDriver at any time. Everything here is safe from both.
// The core knows a device only as an opaque pointer: it never asks a device
// anything (the driver does).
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

  // Window thread. At the loop's end: queue IDY 00 with service request and
  // arm the writer. On a stretch of the loop: raise the request that leaving
  // data and identify frames show until an identify frame has carried it.
  void RequestService();
  enum class ServiceStyle { IdentifyFrame, ServiceBit };
  void SetServiceStyle(ServiceStyle style) { ServiceStyle_ = style; }
  bool ServiceRequested() const { return ServiceRequested_.load(); }
  void ServiceRequestShown() { ServiceRequested_ = false; }

  // Driver side.
  std::size_t QueuedCount() const;
  bool SendArmed() const;
  void ArmIfPending();                  // step 3.7: arm when something waits
  std::optional<Frame> TakeArmedReply();  // oldest frame if armed; disarms
  // PendingTalker when the queue is empty: the device the driver may ask
  // for its next frame (if it still talks).
  XDevice* IdlePendingTalker() const;
  // Shutdown: PendingTalker must never name a freed device.
  void ForgetPendingTalker();

  // Wake-up descriptor: readable after Wake() until DrainWake().
  int WakeFd() const { return WakeFd_; }
  void Wake();
  void DrainWake();

  // The one way to stop the driver (restart, shutdown, tests): asks a
  // running driver to leave its loop after the current pass; does nothing
  // when none runs, so no request outlives the driver it was meant for.
  // Any thread.
  void RequestStop();
  bool StopRequested() const { return StopRequested_.load(); }
  // The driver's run: begun by its Start (before the thread exists, so a stop
  // requested at once is not lost), ended by the driver once it has left its
  // loop, which is the only place a stop request is reset.
  void BeginDriverRun();
  void AcknowledgeStop();

  // Stop descriptor: readable from a stop request until the driver has left
  // its loop. A write that waits for the line gives up on it.
  int StopFd() const { return StopFd_; }
  // Window thread: the driver holds still between passes from PauseDriver
  // until the matching ResumeDriver (pauses nest). Never waits for the driver.
  void PauseDriver();
  void ResumeDriver();
  bool DriverPaused() const { return Pauses_.load() > 0; }

  // Timed work that the driver runs on the loop thread.
  LoopTimers& Timers() { return Timers_; }

  Host& HostServices() { return *Host_; }
  void SetHost(Host* host);

  // The frame monitor tick: set by the window thread, read once per offered
  // frame by the loop thread.
  bool MonitorEnabled() const { return MonitorEnabled_.load(); }
  void SetMonitorEnabled(bool on) { MonitorEnabled_ = on; }

 private:
  std::atomic<bool> MonitorEnabled_{false};
  std::atomic<bool> StopRequested_{false};
  bool DriverRunning_ = false;  // under Lock_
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
  std::atomic<ServiceStyle> ServiceStyle_{ServiceStyle::IdentifyFrame};
  std::atomic<bool> ServiceRequested_{false};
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
