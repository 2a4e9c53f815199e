/*
 * Drives a pseudo-terminal slave path as the controller. Frames are written in the wire encoding
 * and read back one byte at a time through a frame decoder. Poll deadlines make a silent server
 * yield nullopt rather than a hang. Transact and SendExpectingSilence build on Send and Receive to
 * echo data frames as the controller does.
 */
#include "TestController.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "core/WireCodec.h"

namespace hpil::test {

TestController::TestController(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. Raw mode turns off
  // echo and line processing so bytes pass unchanged.
  Fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Fd_ < 0) return;
  termios tio{};
  if (::tcgetattr(Fd_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(Fd_, TCSANOW, &tio);
  }
}

TestController::~TestController() {
  if (Fd_ >= 0) ::close(Fd_);
}

int TestController::Unread() const {
  int count = 0;
  // TIOCOUTQ counts the bytes still in this side's output queue. The method returns -1 when the
  // ioctl fails.
  return ::ioctl(Fd_, TIOCOUTQ, &count) == 0 ? count : -1;
}

int TestController::Waiting() const {
  int count = 0;
  return ::ioctl(Fd_, FIONREAD, &count) == 0 ? count : -1;
}

void TestController::SendBytes(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(Fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // Interrupted writes are retried. Any other error or a zero-length write stops silently, with
    // the rest left unsent.
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void TestController::Send(Frame frame) {
  const WireBytes wire = EncodeFrame(frame);
  SendBytes(std::vector<std::uint8_t>(wire.Bytes, wire.Bytes + wire.Count));
}

std::optional<std::uint8_t> TestController::ReceiveByte(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // With exactly zero milliseconds left, one more poll still runs with no timeout, as an
    // immediate check.
    if (left.count() < 0) return std::nullopt;
    pollfd p{Fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    std::uint8_t byte;
    ssize_t got = ::read(Fd_, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return std::nullopt;
  }
}

std::optional<Frame> TestController::Receive(std::chrono::milliseconds wait) {
  FrameDecoder decoder;
  for (;;) {
    // Each byte gets the whole wait again, so a frame spread over several bytes can take longer
    // than wait in total.
    std::optional<std::uint8_t> byte = ReceiveByte(wait);
    if (!byte) return std::nullopt;
    if (std::optional<Frame> frame = decoder.Push(*byte)) return frame;
  }
}

std::vector<Frame> TestController::Transact(Frame frame, std::chrono::milliseconds wait) {
  std::vector<Frame> answer;
  Send(frame);
  while (std::optional<Frame> got = Receive(wait)) {
    answer.push_back(*got);
    if (!IsDataFrame(*got)) break;
    Send(*got);
  }
  return answer;
}

bool TestController::SendExpectingSilence(Frame frame) {
  Send(frame);
  Send(frames::UNT);
  std::vector<Frame> probe = Transact(frames::SAI);
  // The comparison is exact. A frame from the first send that arrives ahead of the probe's answer,
  // or a missing ETO, makes the result false.
  return probe == std::vector<Frame>{0x0FF, frames::ETO};
}

std::vector<Frame> TextFrames(const std::string& text, std::optional<Frame> end) {
  std::vector<Frame> result;
  // Characters are taken as unsigned bytes, so 0x80 to 0xFF become frames 0x080 to 0x0FF rather
  // than negative values. For example, "AB" with end ETO gives 0x41, 0x42, ETO.
  for (unsigned char c : text) result.push_back(c);
  if (end) result.push_back(*end);
  return result;
}

}  // namespace hpil::test
