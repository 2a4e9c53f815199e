#include "devices/SerialUnit.h"

#include "core/Host.h"
#include "core/LoopCore.h"

namespace hpil {

using namespace frames;

XSerialDevice::XSerialDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                             std::uint8_t accessoryID, SerialPortOpener opener)
    : XDevice(loop, address, name, accessoryID), Opener_(std::move(opener)) {
  if (!Opener_) Opener_ = [](const std::string& port) { return OpenSerialPort(port); };
}

XSerialDevice::~XSerialDevice() { PortHandle_.reset(); }

void XSerialDevice::SetLine(const SerialDeviceSettings& line) {
  std::lock_guard<std::mutex> guard(LineLock_);
  Line_ = line;
}

SerialDeviceSettings XSerialDevice::Line() const {
  std::lock_guard<std::mutex> guard(LineLock_);
  return Line_;
}

void XSerialDevice::OpenPort() {
  const SerialDeviceSettings line = Line();
  std::unique_ptr<SerialPort> port = Opener_(line.Port);
  if (!port) return;  // silent: the next use tries again
  // Only the four line values change; a port that refuses them keeps its own.
  port->ReadLineSettings();
  LineSettings settings;
  settings.BaudRate = line.BaudRate;
  settings.ByteSize = line.ByteSize;
  settings.Parity = line.Parity;
  settings.StopBits = line.StopBits;
  port->ApplyLineSettings(settings);  // raw always; a speed it does not know is refused alone
  Loop.HostServices().StatusNote(StatusTopic::SerialDevice, SpeedNote(line.Port, line.BaudRate));
  PortHandle_ = std::move(port);
}

void XSerialDevice::WriteByte(std::uint8_t byte) {
  if (!Opened()) OpenPort();
  // Waits for the write to finish, however long the port takes, unless the
  // loop is asked to stop; a failed write is dropped.
  if (Opened()) PortHandle_->WriteByte(byte, Loop.StopFd());
}

void XSerialDevice::SendNext() {
  if (!Opened()) OpenPort();
  if (!Opened()) return;
  const int waiting = PortHandle_->BytesWaiting();
  if (waiting < 0) {
    Loop.QueueReply(ETO);
    return;
  }
  if (waiting == 0) return;  // the stream goes on at a later call
  std::uint8_t byte = 0;
  Loop.QueueReply(PortHandle_->ReadByte(byte) ? Frame(byte) : ETO);
}

bool XSerialDevice::HandleFrame(Frame& frame) {
  if (frame == NRD && Opened()) PortHandle_->PurgeOutput();
  if (frame == SDA && Talker()) {
    Loop.ClearReplies();
    Loop.SetPendingTalker(this);
    return false;
  }
  if (Listener() && IsDataFrame(frame)) WriteByte(DataByte(frame));
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
