/*
 * Implements the state the driver and the devices share: a fixed ring of reply frames, the armed
 * flag and the pending talker, all under one mutex, plus two non-blocking eventfd descriptors, one
 * to wake an idle or paused driver and one that stays raised while a stop is requested. A driver
 * run is bracketed by BeginDriverRun before its thread starts and AcknowledgeStop after it leaves
 * its loop, and RequestStop only acts between the two. Pause counting and the service flag are
 * atomics kept outside the lock.
 */
#include "core/LoopCore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace hpil {

LoopCore::LoopCore(Host* host) : Host_(host ? host : &DefaultHost_) {
  // A failed eventfd leaves -1, which Raise, Drain and the driver's paused wait all check for.
  WakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  StopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopCore::~LoopCore() {
  if (WakeFd_ >= 0) ::close(WakeFd_);
  if (StopFd_ >= 0) ::close(StopFd_);
}

void LoopCore::SetHost(Host* host) { Host_ = host ? host : &DefaultHost_; }

void LoopCore::QueueReply(Frame frame) {
  std::lock_guard<std::mutex> guard(Lock_);
  // The ring is full: the new frame is dropped, not the oldest.
  if (Count_ == QueueCapacity) return;
  // Writes after the last waiting frame, wrapping: with Head_ 30 and Count_ 5 the frame goes to
  // slot (30 + 5) % 32 = 3.
  Queue_[(Head_ + Count_) % QueueCapacity] = frame;
  ++Count_;
}

void LoopCore::ClearReplies() {
  std::lock_guard<std::mutex> guard(Lock_);
  Head_ = 0;
  Count_ = 0;
  PendingTalker_ = nullptr;
  SendArmed_ = false;
}

XDevice* LoopCore::PendingTalker() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return PendingTalker_;
}

void LoopCore::SetPendingTalker(XDevice* device) {
  std::lock_guard<std::mutex> guard(Lock_);
  PendingTalker_ = device;
}

void LoopCore::ForgetPendingTalker() { SetPendingTalker(nullptr); }

void LoopCore::RequestService() {
  if (ServiceStyle_ == ServiceStyle::ServiceBit) {
    ServiceRequested_ = true;  // nothing leaves on its own
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (Count_ < QueueCapacity) {
      Queue_[(Head_ + Count_) % QueueCapacity] = frames::IDY_SRQ;
      ++Count_;
    }
    // Armed even when the queue was full, so the writer still releases what waits; the wake lets
    // an idle driver see it at once.
    SendArmed_ = true;
  }
  Wake();
}

std::size_t LoopCore::QueuedCount() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Count_;
}

bool LoopCore::SendArmed() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return SendArmed_;
}

void LoopCore::ArmIfPending() {
  std::lock_guard<std::mutex> guard(Lock_);
  if (Count_ > 0) SendArmed_ = true;
}

std::optional<Frame> LoopCore::TakeArmedReply() {
  std::lock_guard<std::mutex> guard(Lock_);
  // One frame per arming: disarming here means each later frame needs its own ArmIfPending.
  if (Count_ == 0 || !SendArmed_) return std::nullopt;
  Frame frame = Queue_[Head_];
  Head_ = (Head_ + 1) % QueueCapacity;
  --Count_;
  SendArmed_ = false;
  return frame;
}

XDevice* LoopCore::IdlePendingTalker() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Count_ == 0 ? PendingTalker_ : nullptr;
}

void LoopCore::PauseDriver() { ++Pauses_; }

void LoopCore::ResumeDriver() {
  // An unmatched resume would drive the count below zero; it is clamped back, and the wake
  // releases a driver waiting on the wake descriptor.
  if (--Pauses_ <= 0) {
    Pauses_ = 0;
    Wake();
  }
}

namespace {

void Raise(int eventFd) {
  if (eventFd < 0) return;
  const std::uint64_t one = 1;
  // The descriptor is non-blocking, so a failed or full write is ignored rather than waited on.
  [[maybe_unused]] auto written = ::write(eventFd, &one, sizeof one);
}

void Drain(int eventFd) {
  if (eventFd < 0) return;
  std::uint64_t value = 0;
  // Reading an eventfd resets its counter to zero, so one drain clears any number of raises; with
  // nothing raised the non-blocking read simply fails.
  [[maybe_unused]] auto got = ::read(eventFd, &value, sizeof value);
}

}  // namespace

void LoopCore::Wake() { Raise(WakeFd_); }
void LoopCore::DrainWake() { Drain(WakeFd_); }

void LoopCore::BeginDriverRun() {
  std::lock_guard<std::mutex> guard(Lock_);
  DriverRunning_ = true;
}

void LoopCore::RequestStop() {
  {
    // Raised under the lock: the driver's acknowledgement, which drains it,
    // cannot come between, so no raised descriptor outlives the request.
    std::lock_guard<std::mutex> guard(Lock_);
    // No run begun, or already acknowledged: the request is dropped so it cannot stop a later
    // driver at once.
    if (!DriverRunning_) return;
    StopRequested_ = true;
    Raise(StopFd_);
  }
  Wake();
}

void LoopCore::AcknowledgeStop() {
  std::lock_guard<std::mutex> guard(Lock_);
  // Drained and reset under the same lock RequestStop raises under, so the flag and the descriptor
  // are cleared together.
  Drain(StopFd_);
  StopRequested_ = false;
  DriverRunning_ = false;
}

}  // namespace hpil
