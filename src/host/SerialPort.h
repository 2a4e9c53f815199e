// Host serial ports: the interface port to the controller and the host serial
// device's port. One interface; the termios implementation serves real ports,
// device paths and a pseudo-terminal that the server opens itself ("PTY").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Puts the line in raw mode and applies baud, data bits, parity and stop
  // bits, keeping every other line setting as read. A speed the host does not
  // know (SerialSpeedSupported) is refused alone: the line keeps its speed and
  // still gets the rest. False when anything was refused.
  virtual bool ApplyLineSettings(const LineSettings& settings) = 0;
  // Discards everything pending in both directions.
  virtual void Purge() = 0;
  virtual void PurgeOutput() = 0;
  // Bytes waiting to be read; -1 when the question fails.
  virtual int BytesWaiting() = 0;
  // Reads exactly one byte without waiting; false when none could be read.
  virtual bool ReadByte(std::uint8_t& byte) = 0;
  // Writes all count bytes, waiting for room as long as it takes, so that a
  // frame goes out whole. Gives up only when cancelFd (when >= 0) becomes
  // readable or the port fails; false then.
  virtual bool Write(const std::uint8_t* bytes, std::size_t count, int cancelFd) = 0;
  bool WriteByte(std::uint8_t byte, int cancelFd = -1) { return Write(&byte, 1, cancelFd); }
  // Waits until a byte can be read, wakeFd becomes readable (when >= 0) or
  // timeoutMs passes (-1: no limit). Hangup when the line has hung up or failed.
  virtual WaitResult WaitReadable(int wakeFd, int timeoutMs) = 0;
  // The line has hung up or failed for good (the device went away, the other
  // side of a pseudo-terminal closed): nothing more passes until it is opened again.
  virtual bool HungUp() const { return false; }
  // The path the other side opens, for a pseudo-terminal; empty otherwise.
  virtual std::string PeerPath() const { return {}; }
};

// "COM1".."COM9" are /dev/ttyS0../dev/ttyS8, a name beginning with "/" is a
// device path, "PTY" opens a pseudo-terminal pair. Anything that is not a
// terminal (a regular file, /dev/null) is refused with ENOTTY before a byte
// is read or written. Returns null on failure and sets errorNumber to the
// host's error number.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& name, int* errorNumber = nullptr);

// Why a port could not be opened, in a few words: "no such device", "not a
// serial port", "in use by another program", "permission denied; ...".
std::string PortOpenReason(int error);
// What the user is told about a port that cannot be opened: the name first,
// then the device it stands for and the reason, as in "Cannot open port COM3
// (/dev/ttyS2): no such device". Without an error number (0), only
// "Cannot open port COM3.".
std::string PortOpenMessage(const std::string& name, int error);

// Whether the host can set a line to this many bits per second.
bool SerialSpeedSupported(int baud);
// The status note for a port that was asked for a speed it does not know;
// "" when the speed is supported.
std::string SpeedNote(const std::string& port, int baud);

// Other names of the same device in folder (the stable /dev/serial/by-id
// names of a USB adapter, which survive a replug under a new node).
std::vector<std::string> SerialAliases(const std::string& devicePath,
                                       const std::string& folder = "/dev/serial/by-id");

}  // namespace hpil
