#include "core/InterfaceUnit.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "core/DeviceUnit.h"
#include "core/LoopLine.h"

namespace hpil {

XInterface::XInterface(LoopCore& loop, LoopLine& line, std::vector<XDevice*> devices,
                       int idleMilliseconds, Place place)
    : Loop_(loop),
      Line_(line),
      Devices_(std::move(devices)),
      IdleMilliseconds_(idleMilliseconds < 0 ? 0 : idleMilliseconds) {
  auto offer = [this](Frame frame) { return Offer(frame); };
  Rules_ = place == Place::Stretch ? MakeStretchRules(loop, offer) : MakeLoopEndRules(loop, offer);
}

XInterface::~XInterface() { Stop(); }

void XInterface::Start() {
  if (Thread_.joinable()) return;
  Running_ = true;
  Started_ = true;
  Loop_.BeginDriverRun();
  Thread_ = std::thread([this] { Execute(); });
}

void XInterface::Join() {
  if (Thread_.joinable()) Thread_.join();
}

void XInterface::Stop() {
  if (!Thread_.joinable()) return;
  Loop_.RequestStop();  // nothing when the loop has left already
  Thread_.join();
}

Frame XInterface::Offer(Frame frame) {
  if (Loop_.MonitorEnabled()) Loop_.HostServices().MonitorFrame(frame);
  for (XDevice* device : Devices_) {
    if (!device->HandleFrame(frame)) break;
  }
  return frame;
}

bool XInterface::Pass() {
  bool busy = false;
  std::optional<Frame> frame;
  if (Line_.Read(frame)) {
    busy = true;
    if (!frame) return true;  // the low byte follows in the very next pass
    Rules_->FrameIn(*frame);
  }
  if (const std::optional<Frame> out = Rules_->FrameOut()) {
    busy = true;
    Line_.Write(*out);  // whole; a failed write counts as sent
  }
  return busy;
}

void XInterface::WaitWhileIdle() {
  // Pure polling, but a line that has hung up or gone is waited on.
  int untilTimer = Loop_.Timers().MillisecondsToNext();
  if (untilTimer == 0) return;
  if (IdleMilliseconds_ == 0 && Line_.CanSpin()) {
    std::this_thread::yield();
    return;
  }
  // Sleeps on the line and the wake-up descriptor until the earliest timer
  // of a device falls due, or a short while when a frame is held for a
  // talker that has none yet: nothing ticks while nothing happens.
  if (Rules_->Holding()) {
    const int held = std::max(IdleMilliseconds_, 1);
    untilTimer = untilTimer < 0 ? held : std::min(untilTimer, held);
  }
  Line_.WaitIdle(IdleMilliseconds_, untilTimer);
}

void XInterface::WaitWhilePaused() {
  // Between passes only: no window call is waited for and no lock is held.
  pollfd wake{Loop_.WakeFd(), POLLIN, 0};
  if (Loop_.WakeFd() < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else if (::poll(&wake, 1, -1) > 0) {
    Loop_.DrainWake();
  }
}

void XInterface::Execute() {
  while (!Loop_.StopRequested()) {
    if (Loop_.DriverPaused()) {
      WaitWhilePaused();
      continue;
    }
    if (!Pass()) WaitWhileIdle();
    Loop_.Timers().RunDue();
  }
  Loop_.AcknowledgeStop();
  Running_ = false;
}

}  // namespace hpil
