// Host serial ports: the interface port to the controller and the host serial
// device's port. One interface; the termios implementation serves real ports,
// device paths and a pseudo-terminal that the server opens itself ("PTY").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hpil {

struct LineSettings {
  int BaudRate = 9600;
  int ByteSize = 8;  // data bits, 5 to 8
  int Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int StopBits = 0;  // 0 one, 1 one and a half, 2 two
};

enum class WaitResult { Readable, Woken, Timeout, Hangup };

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // False when the port's current line settings cannot be read.
  virtual bool ReadLineSettings() = 0;
  // Applies baud, data bits, parity and stop bits in raw mode, keeping every
  // other line setting as read. False when the port refuses them.
  virtual bool ApplyLineSettings(const LineSettings& settings) = 0;
  // Discards everything pending in both directions.
  virtual void Purge() = 0;
  virtual void PurgeOutput() = 0;
  // Bytes waiting to be read; -1 when the question fails.
  virtual int BytesWaiting() = 0;
  // Reads exactly one byte without waiting; false when none could be read.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  virtual bool WriteByte(std::uint8_t byte) = 0;
  // Waits until a byte can be read, wakeFd becomes readable (when >= 0) or
  // timeoutMs passes (-1: no limit).
  virtual WaitResult WaitReadable(int wakeFd, int timeoutMs) = 0;
  // The path the other side opens, for a pseudo-terminal; empty otherwise.
  virtual std::string PeerPath() const { return {}; }
};

// "COM1".."COM9" are /dev/ttyS0../dev/ttyS8, a name beginning with "/" is a
// device path, "PTY" opens a pseudo-terminal pair. Returns null on failure and
// sets errorNumber to the host's error number.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& name, int* errorNumber = nullptr);

}  // namespace hpil
