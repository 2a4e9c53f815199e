/*
 * Forwards bytes heard as listener to a host parallel port, which is opened on the first byte and
 * closed at unlisten, device clear, interface clear or destruction. Only the port name is shared
 * with another thread, so only it is guarded by the mutex.
 */
#include "devices/ParallelUnit.h"

namespace hpil {

using namespace frames;

XParallelDevice::XParallelDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                                 std::uint8_t accessoryID, ParallelPortOpener opener)
    : XDevice(loop, address, name, accessoryID), Opener_(std::move(opener)) {
  if (!Opener_) Opener_ = [](const std::string& port) { return OpenParallelPort(port); };
}

XParallelDevice::~XParallelDevice() { ClosePort(); }

void XParallelDevice::SetPort(const std::string& port) {
  std::lock_guard<std::mutex> guard(PortLock_);
  Port_ = port;
}

std::string XParallelDevice::Port() const {
  std::lock_guard<std::mutex> guard(PortLock_);
  return Port_;
}

void XParallelDevice::ClosePort() { PortHandle_.reset(); }

void XParallelDevice::WriteByte(std::uint8_t byte) {
  // The name is read at each open, so a name changed by SetPort takes effect from the next data
  // burst.
  if (!Opened()) PortHandle_ = Opener_(Port());  // null: the byte is dropped
  if (Opened()) PortHandle_->WriteByte(byte);   // a failed write is ignored
}

void XParallelDevice::DeviceClear() { ClosePort(); }

void XParallelDevice::InterfaceClear() {
  ClosePort();
  XDevice::InterfaceClear();
}

bool XParallelDevice::HandleFrame(Frame& frame) {
  // Closing on every unlisten ends the burst, so the next byte reopens the port.
  if (frame == UNL) ClosePort();  // listening or not
  if (Listener() && IsDataFrame(frame)) WriteByte(DataByte(frame));
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
