/*
 * Opens a pseudo-terminal master so that a test can play the device side of the link. The master
 * side supports complete writes, byte reads bounded by a deadline, and a wait for hang-up.
 * WatchSlave can open an extra read-only handle on the slave so the test can count bytes queued
 * toward it. Master_ and Watcher_ are -1 when not open, and the destructor closes whichever ones
 * are open.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hpil::test {

PseudoTerminal::PseudoTerminal() {
  Master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[256];
  // If any step fails, the master is closed and set to -1, and SlavePath_ stays empty.
  if (Master_ < 0 || ::grantpt(Master_) != 0 || ::unlockpt(Master_) != 0 ||
      ::ptsname_r(Master_, name, sizeof name) != 0) {
    if (Master_ >= 0) ::close(Master_);
    Master_ = -1;
    return;
  }
  SlavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (Watcher_ >= 0) ::close(Watcher_);
  if (Master_ >= 0) ::close(Master_);
}

void PseudoTerminal::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(Master_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero or failing write ends the loop, leaving the bytes
    // written so far.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

std::vector<std::uint8_t> PseudoTerminal::Read(std::size_t count, std::chrono::milliseconds wait) {
  std::vector<std::uint8_t> got;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative time left means the deadline has passed; at exactly zero, poll still makes one
    // last check without waiting.
    if (left.count() < 0) break;
    pollfd p{Master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, a poll failure or an event without POLLIN ends the read early, so the result can
    // hold fewer than count bytes.
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    std::uint8_t byte;
    const ssize_t n = ::read(Master_, &byte, 1);
    if (n == 1) {
      got.push_back(byte);
    } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
      break;
    }
  }
  return got;
}

int PseudoTerminal::MasterBytesWaiting() const {
  int count = 0;
  // Returns -1 when the byte count cannot be queried.
  return ::ioctl(Master_, FIONREAD, &count) == 0 ? count : -1;
}

bool PseudoTerminal::WaitHangup(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    // Only a hang-up is waited for; data still waiting does not count.
    pollfd p{Master_, 0, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (p.revents & POLLHUP)) return true;
    // A timeout or a failed poll counts as no hang-up.
    if (ready <= 0) return false;
  }
}

void PseudoTerminal::WatchSlave() {
  // The slave is opened only once, without blocking. If the open fails, Watcher_ stays -1 and a
  // later call tries again.
  if (Watcher_ < 0) Watcher_ = ::open(SlavePath_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int PseudoTerminal::SlaveBytesWaiting() const {
  int count = 0;
  // Returns -1 when there is no watcher handle or the query fails.
  return Watcher_ >= 0 && ::ioctl(Watcher_, FIONREAD, &count) == 0 ? count : -1;
}

}  // namespace hpil::test
