#include "core/InterfaceUnit.h"

#include <poll.h>

#include <chrono>

#include "core/DeviceUnit.h"
#include "core/InterfaceLine.h"
#include "host/SerialPort.h"

namespace hpil {

XInterface::XInterface(LoopCore& loop, InterfaceLine& line, std::vector<XDevice*> devices,
                       int idleMilliseconds)
    : Loop_(loop),
      Line_(line),
      Devices_(std::move(devices)),
      IdleMilliseconds_(idleMilliseconds < 0 ? 0 : idleMilliseconds) {}

XInterface::~XInterface() { Stop(); }

void XInterface::Start() {
  if (Thread_.joinable()) return;
  Running_ = true;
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

void XInterface::Offer(Frame frame) {
  if (Loop_.MonitorEnabled()) Loop_.HostServices().MonitorFrame(frame);
  for (XDevice* device : Devices_) {
    if (!device->HandleFrame(frame)) break;
  }
}

bool XInterface::Pass() {
  bool busy = false;
  std::uint8_t byte = 0;
  // The port is non-blocking: a read that finds nothing waiting counts as
  // nothing read, which saves asking for the byte count first.
  if (Line_.ReadByte(byte)) {
    busy = true;
    const std::optional<Frame> frame = Decoder_.Push(byte);
    if (!frame) return true;  // the low byte follows in the very next pass
    // A data frame while replies wait or a device streams is our own frame
    // coming back around the loop: it only releases the next reply.
    if (!IsDataFrame(*frame) || (Loop_.QueuedCount() == 0 && Loop_.PendingTalker() == nullptr)) {
      Offer(*frame);
    }
    // A streaming device that still talks is asked for its next frame once
    // everything queued has gone out.
    XDevice* talker = Loop_.IdlePendingTalker();
    if (talker != nullptr && talker->Talker()) talker->SendNext();
    Loop_.ArmIfPending();
  }
  if (const std::optional<Frame> reply = Loop_.TakeArmedReply()) {
    busy = true;
    Line_.Write(EncodeFrame(*reply));  // whole; a failed write counts as sent
  }
  return busy;
}

void XInterface::WaitWhileIdle() {
  // Pure polling, but a port that has hung up or gone is waited on.
  const SerialPort* port = Line_.Port();
  if (IdleMilliseconds_ == 0 && port != nullptr && !port->HungUp()) {
    std::this_thread::yield();
    return;
  }
  // Sleeps on the port and the wake-up descriptor: no timer runs while
  // nothing happens.
  Line_.WaitIdle(IdleMilliseconds_);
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
  }
  Loop_.AcknowledgeStop();
  Running_ = false;
}

}  // namespace hpil
