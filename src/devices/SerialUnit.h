// The host serial port device ("COMPORT"): bytes it hears as listener go out
// on a serial port of the host, and bytes arriving there are sent to the
// controller one frame at a time while it talks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DeviceUnit.h"
#include "host/SerialPort.h"

namespace hpil {

// The host serial device's line, as stored in the settings.
struct SerialDeviceSettings {
  std::string Port = "COM2";
  int BaudRate = 9600;
  std::uint8_t Parity = 0;
  std::uint8_t ByteSize = 8;
  std::uint8_t StopBits = 0;
};

// Opens a host port by name; null when it cannot be opened.
using SerialPortOpener = std::function<std::unique_ptr<SerialPort>(const std::string& name)>;

class XSerialDevice : public XDevice {
 public:
  // The opener defaults to the host's serial ports (tests hand in fakes).
  XSerialDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                std::uint8_t accessoryID, SerialPortOpener opener = {});
  ~XSerialDevice() override;

  // The host port's name and line. The window thread may replace them at
  // any time; the device takes them up the next time it opens the port.
  void SetLine(const SerialDeviceSettings& line);
  SerialDeviceSettings Line() const;

  // Loop thread.
  bool Opened() const { return PortHandle_ != nullptr; }
  void OpenPort();
  void WriteByte(std::uint8_t byte);
  void SendNext() override;
  bool HandleFrame(Frame& frame) override;

 private:
  SerialPortOpener Opener_;
  mutable std::mutex LineLock_;
  SerialDeviceSettings Line_;
  std::unique_ptr<SerialPort> PortHandle_;  // open while not null
};

}  // namespace hpil
