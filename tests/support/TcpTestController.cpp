/*
 * Plays the controller's side of a TCP loop. A loopback listener accepts the server's out
 * connection, and a second socket connects to the server's in port. Frames go out as two raw
 * bytes, high then low. They come back through a byte buffer that Receive fills by polling both
 * the listener and the accepted connection, so a server that reconnects is picked up in the middle
 * of a wait. The listening port exists from construction, so ListenPort can be handed to the
 * server before Connect and WaitForServer.
 */
#include "TcpTestController.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace hpil::test {
namespace {

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Port 0 lets the kernel pick a free port at bind. The returned length matches the address
// structure that was filled, which bind and connect need.
socklen_t LoopbackAddress(int family, int port, sockaddr_storage& storage) {
  std::memset(&storage, 0, sizeof storage);
  if (family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    in6->sin6_addr = in6addr_loopback;
    return sizeof(sockaddr_in6);
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<std::uint16_t>(port));
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof(sockaddr_in);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TcpTestController::TcpTestController(int family) : Family_(family) {
  Listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address;
  const socklen_t length = LoopbackAddress(family, 0, address);
  // A failed socket, bind or listen leaves Listener_ at -1 and ListenPort_ at 0. A failed socket
  // call reaches this line as -1 and fails bind.
  if (::bind(Listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(Listener_, 4) != 0) {
    CloseFd(Listener_);
    return;
  }
  socklen_t got = sizeof address;
  ::getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &got);
  // getsockname reads back the port the kernel chose, in network byte order.
  ListenPort_ = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

TcpTestController::~TcpTestController() {
  CloseFd(ToServer_);
  CloseFd(FromServer_);
  CloseFd(Listener_);
}

bool TcpTestController::Connect(int serverInPort) {
  CloseFd(ToServer_);
  ToServer_ = ::socket(Family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
  NoDelay(ToServer_);
  sockaddr_storage address;
  const socklen_t length = LoopbackAddress(Family_, serverInPort, address);
  if (::connect(ToServer_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    CloseFd(ToServer_);
    return false;
  }
  return true;
}

void TcpTestController::AcceptPending(int timeoutMs) {
  if (Listener_ < 0) return;
  pollfd p{Listener_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return;
  const int fd = ::accept4(Listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  NoDelay(fd);
  // A newer connection replaces the old one. Bytes buffered from the old stream are dropped so
  // they cannot pair with the new stream's bytes.
  CloseFd(FromServer_);
  FromServer_ = fd;
  Pending_.clear();
}

bool TcpTestController::WaitForServer(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (FromServer_ < 0 && std::chrono::steady_clock::now() < deadline) AcceptPending(20);
  return FromServer_ >= 0;
}

void TcpTestController::CloseToServer() { CloseFd(ToServer_); }
void TcpTestController::CloseFromServer() {
  CloseFd(FromServer_);
  Pending_.clear();
}

void TcpTestController::SendBytes(const std::vector<std::uint8_t>& bytes) {
  if (ToServer_ < 0) return;
  // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
  // the test process. The result is not checked.
  [[maybe_unused]] auto sent = ::send(ToServer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void TcpTestController::Send(Frame frame) {
  // Example: frame 0x4FF goes out as 0x04, then 0xFF.
  SendBytes({static_cast<std::uint8_t>(frame >> 8), static_cast<std::uint8_t>(frame & 0xFF)});
}

std::optional<Frame> TcpTestController::Receive(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (Pending_.size() < 2) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fds[2] = {{Listener_, POLLIN, 0}, {FromServer_, POLLIN, 0}};
    // Only the listener is polled while no server connection exists. A poll timeout loops back, so
    // the deadline check then returns nullopt.
    if (::poll(fds, FromServer_ >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) continue;
    if (fds[0].revents & POLLIN) AcceptPending(0);  // the server connected again
    if (FromServer_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      std::uint8_t bytes[64];
      const ssize_t n = ::recv(FromServer_, bytes, sizeof bytes, 0);
      // End of stream or an error closes the connection and the loop keeps waiting, so the
      // listener can accept the server's next connection within the same deadline.
      if (n <= 0) {
        CloseFromServer();
        continue;
      }
      Pending_.insert(Pending_.end(), bytes, bytes + n);
    }
  }
  // Bytes 0x04 and 0xFF give 0x04FF. The mask keeps the low 11 bits, so any higher bits in the
  // first byte are dropped.
  const Frame frame = static_cast<Frame>(((Pending_[0] << 8) | Pending_[1]) & 0x7FF);
  Pending_.erase(Pending_.begin(), Pending_.begin() + 2);
  return frame;
}

std::vector<Frame> TcpTestController::Transact(Frame frame, std::chrono::milliseconds wait) {
  std::vector<Frame> answer;
  Send(frame);
  while (std::optional<Frame> f = Receive(wait)) {
    answer.push_back(*f);
    if (!IsDataFrame(*f)) break;
    Send(*f);
  }
  return answer;
}

}  // namespace hpil::test
