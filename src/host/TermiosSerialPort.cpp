// termios implementation of the host serial port, including the server's own
// pseudo-terminal ("PTY").
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/PortPath.h"
#include "host/SerialPort.h"
#include "host/SystemReason.h"

namespace hpil {
namespace {

bool SpeedFor(int baud, speed_t& speed) {
  struct Entry { int Baud; speed_t Speed; };
  static const Entry table[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},
      {150, B150},       {200, B200},       {300, B300},       {600, B600},
      {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (const Entry& e : table) {
    if (e.Baud == baud) {
      speed = e.Speed;
      return true;
    }
  }
  return false;
}

class TermiosSerialPort : public SerialPort {
 public:
  TermiosSerialPort(int fd, int peerFd, std::string peerPath)
      : Fd_(fd), PeerFd_(peerFd), PeerPath_(std::move(peerPath)) {}

  ~TermiosSerialPort() override {
    // Give up exclusive use first: a terminal that stays alive (a
    // pseudo-terminal slave) would otherwise refuse the next opener.
    if (Fd_ >= 0 && PeerFd_ < 0 && ::isatty(Fd_)) ::ioctl(Fd_, TIOCNXCL);
    if (Fd_ >= 0) ::close(Fd_);
    if (PeerFd_ >= 0) ::close(PeerFd_);
  }

  bool ReadLineSettings() override { return ::tcgetattr(ConfigFd(), &Saved_) == 0 && (HaveSaved_ = true); }

  bool ApplyLineSettings(const LineSettings& settings) override {
    termios tio{};
    if (HaveSaved_) {
      tio = Saved_;
    } else if (::tcgetattr(ConfigFd(), &tio) != 0) {
      return false;
    }
    // Raw: bytes pass unchanged both ways; flow control and the rest stay as read.
    ::cfmakeraw(&tio);
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (settings.ByteSize) {
      case 5: tio.c_cflag |= CS5; break;
      case 6: tio.c_cflag |= CS6; break;
      case 7: tio.c_cflag |= CS7; break;
      default: tio.c_cflag |= CS8; break;
    }
    switch (settings.Parity) {
      case 1: tio.c_cflag |= PARENB | PARODD; break;
      case 2: tio.c_cflag |= PARENB; break;
      case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;  // mark
      case 4: tio.c_cflag |= PARENB | CMSPAR; break;           // space
      default: break;
    }
    // The host has no one and a half stop bits; two is the nearest.
    if (settings.StopBits != 0) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // A speed the host does not know is refused alone: the line keeps the
    // speed it has, and raw mode and framing still apply.
    speed_t speed;
    const bool speedKnown = SpeedFor(settings.BaudRate, speed);
    if (speedKnown) {
      ::cfsetispeed(&tio, speed);
      ::cfsetospeed(&tio, speed);
    }
    return ::tcsetattr(ConfigFd(), TCSANOW, &tio) == 0 && speedKnown;
  }

  void Purge() override { ::tcflush(Fd_, TCIOFLUSH); }
  void PurgeOutput() override { ::tcflush(Fd_, TCOFLUSH); }

  int BytesWaiting() override {
    int count = 0;
    if (::ioctl(Fd_, FIONREAD, &count) != 0) return -1;
    return count;
  }

  bool ReadByte(std::uint8_t& byte) override {
    for (;;) {
      ssize_t got = ::read(Fd_, &byte, 1);
      if (got == 1) return true;
      if (got < 0 && errno == EINTR) continue;
      // End of file on a terminal is a hang-up; so are the errors of a
      // device that went away. EAGAIN is only "nothing yet".
      if (got == 0 || LineGone(errno)) HungUp_ = true;
      return false;
    }
  }

  bool Write(const std::uint8_t* bytes, std::size_t count, int cancelFd) override {
    // One write for the whole frame where there is room; otherwise the rest
    // waits for room, however long the other side takes to read.
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(Fd_, bytes + done, count - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN) {
        if (LineGone(errno)) HungUp_ = true;
        return false;
      }
      pollfd fds[2] = {{Fd_, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
      const int ready = ::poll(fds, cancelFd >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (cancelFd >= 0 && (fds[1].revents & POLLIN)) return false;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        HungUp_ = true;
        return false;
      }
    }
    return true;
  }

  WaitResult WaitReadable(int wakeFd, int timeoutMs) override {
    if (HungUp_) return WaitResult::Hangup;
    pollfd fds[2] = {{Fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    for (;;) {
      int ready = ::poll(fds, count, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return WaitResult::Hangup;
      if (ready == 0) return WaitResult::Timeout;
      if (count == 2 && (fds[1].revents & POLLIN)) return WaitResult::Woken;
      // A hung-up terminal reports input too, but reading gives nothing:
      // the hang-up is looked at first.
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        HungUp_ = true;
        return WaitResult::Hangup;
      }
      return WaitResult::Readable;
    }
  }

  bool HungUp() const override { return HungUp_; }

  std::string PeerPath() const override { return PeerPath_; }

 private:
  // Line settings of a pseudo-terminal live on its slave side.
  int ConfigFd() const { return PeerFd_ >= 0 ? PeerFd_ : Fd_; }

  static bool LineGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
  }

  int Fd_;
  int PeerFd_;
  bool HungUp_ = false;
  std::string PeerPath_;
  termios Saved_{};
  bool HaveSaved_ = false;
};

std::unique_ptr<SerialPort> OpenPseudoTerminal(int* errorNumber) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (errorNumber) *errorNumber = errno;
    if (master >= 0) ::close(master);
    return nullptr;
  }
  char name[256];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    if (errorNumber) *errorNumber = errno;
    ::close(master);
    return nullptr;
  }
  // Keep the slave open (never read) so the line does not hang up when the
  // emulator closes its side; raw so bytes pass unchanged.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    if (errorNumber) *errorNumber = errno;
    ::close(master);
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::make_unique<TermiosSerialPort>(master, slave, name);
}

}  // namespace

bool SerialSpeedSupported(int baud) {
  speed_t speed;
  return SpeedFor(baud, speed);
}

std::string PortOpenReason(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:  // a serial node without its hardware
      return "no such device";
    case ENOTTY:
    case EISDIR:
      return "not a serial port";
    case EWOULDBLOCK:  // another holder's lock, or another opener of an exclusive line
    case EBUSY:
      return "in use by another program";
    case EACCES:
    case EPERM:
      return "permission denied; serial ports usually need the user to be in the dialout group";
    default: {
      std::string reason = SystemReason(error);
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
      return reason;
    }
  }
}

std::string PortOpenMessage(const std::string& name, int error) {
  std::string text = "Cannot open port " + name;
  if (error == 0) return text + ".";
  const std::string path = PortDevicePath(name, PortKind::Serial);
  if (!path.empty() && path != name) text += " (" + path + ")";
  return text + ": " + PortOpenReason(error);
}

std::string SpeedNote(const std::string& port, int baud) {
  if (SerialSpeedSupported(baud)) return {};
  return port + ": " + std::to_string(baud) + " baud is not supported; the line keeps its speed";
}

std::vector<std::string> SerialAliases(const std::string& devicePath, const std::string& folder) {
  std::vector<std::string> aliases;
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(devicePath, error);
  if (error) return aliases;
  std::filesystem::directory_iterator entry(folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code unresolved;
    if (std::filesystem::canonical(entry->path(), unresolved) == device && !unresolved)
      aliases.push_back(entry->path().string());
  }
  return aliases;
}

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& name, int* errorNumber) {
  if (name == "PTY" || name == "pty") return OpenPseudoTerminal(errorNumber);
  const std::string path = PortDevicePath(name, PortKind::Serial);
  if (path.empty()) {
    if (errorNumber) *errorNumber = ENOENT;
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    return nullptr;
  }
  // A file, /dev/null or a pipe is no line: reading it would give end of
  // file as a hang-up, and frames written would land in it.
  if (!::isatty(fd)) {
    if (errorNumber) *errorNumber = ENOTTY;
    ::close(fd);
    return nullptr;
  }
  // Exclusive: another copy of this program sees the lock, any other opener
  // (but root) is refused by the terminal itself.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    if (errorNumber) *errorNumber = errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TermiosSerialPort>(fd, -1, std::string());
}

}  // namespace hpil
