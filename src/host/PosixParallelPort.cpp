// Parallel ports as device nodes written one byte at a time.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/ParallelPort.h"
#include "host/PortPath.h"

namespace hpil {
namespace {

// How long a terminal that takes no data may hold the writer before the
// byte is given up (a printer node's own driver decides for itself).
constexpr int TerminalWriteLimitMs = 2000;

class PosixParallelPort : public ParallelPort {
 public:
  PosixParallelPort(int fd, bool terminal) : Fd_(fd), Terminal_(terminal) {}

  ~PosixParallelPort() override {
    if (Terminal_) ::ioctl(Fd_, TIOCNXCL);
    ::close(Fd_);
  }

  bool WriteByte(std::uint8_t byte) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TerminalWriteLimitMs);
    for (;;) {
      const ssize_t put = ::write(Fd_, &byte, 1);
      if (put == 1) {
        Stalled_ = false;
        return true;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put == 0 || errno != EAGAIN) return false;
      // Only a terminal is non-blocking: wait for room until the limit,
      // but only once while it stays stuck, so the loop keeps going.
      if (Stalled_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        Stalled_ = true;
        return false;
      }
      pollfd p{Fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) Stalled_ = true;
      if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
  }

 private:
  int Fd_;
  bool Terminal_;
  bool Stalled_ = false;  // the last wait for room ran out
};

}  // namespace

std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& name) {
  const std::string path = PortDevicePath(name, PortKind::Parallel);
  if (path.empty()) return nullptr;
  // Non-blocking so that opening a serial cable never waits for carrier;
  // appending so that a plain file named as the port keeps what it holds.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const bool terminal = ::isatty(fd) != 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (terminal && ::ioctl(fd, TIOCEXCL) != 0)) {
    ::close(fd);
    return nullptr;
  }
  if (terminal) {
    // Raw: the bytes reach the printer unchanged (no LF to CR LF).
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
      ::cfmakeraw(&tio);
      tio.c_cflag |= CLOCAL;
      ::tcsetattr(fd, TCSANOW, &tio);
    }
  } else {
    // A printer node blocks in its own driver, which decides when to give up.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return std::make_unique<PosixParallelPort>(fd, terminal);
}

}  // namespace hpil
