// The rest of a virtual loop over TCP for tests: the controller (and any
// other device) between our out side and our in port. It listens on a free
// loopback port for the server's out connection and connects as the device
// before the server to its in port. Loopback only; TCP_NODELAY on both.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/Frame.h"

namespace hpil::test {

class TcpTestController {
 public:
  // family: AF_INET (127.0.0.1) or AF_INET6 (::1).
  explicit TcpTestController(int family = AF_INET);
  ~TcpTestController();
  TcpTestController(const TcpTestController&) = delete;
  TcpTestController& operator=(const TcpTestController&) = delete;

  // The port the server's out side connects to.
  int ListenPort() const { return ListenPort_; }
  // Connects to the server's in port (again, replacing our connection).
  bool Connect(int serverInPort);
  // Waits until the server's out side has connected.
  bool WaitForServer(std::chrono::milliseconds wait = std::chrono::seconds(5));
  bool ServerConnected() const { return FromServer_ >= 0; }

  // Closes our connection to the server's in port, or the server's out
  // connection that we accepted; the listener stays.
  void CloseToServer();
  void CloseFromServer();
  // A raw socket write on the connection to the server (odd bytes included).
  void SendBytes(const std::vector<std::uint8_t>& bytes);
  void Send(Frame frame);
  // The next frame that the server sends round; a new connection from the
  // server replaces the old one.
  std::optional<Frame> Receive(std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Sends a frame and follows it round as the controller: every data frame
  // that comes back is sent on round the loop again, until a frame that is
  // not data arrives (included). Empty when nothing came.
  std::vector<Frame> Transact(Frame frame, std::chrono::milliseconds wait = std::chrono::seconds(5));
  // One frame in, one out: sends and waits for what leaves.
  std::optional<Frame> RoundTrip(Frame frame) {
    Send(frame);
    return Receive();
  }

 private:
  void AcceptPending(int timeoutMs);

  int Family_;
  int Listener_ = -1;
  int ListenPort_ = 0;
  int ToServer_ = -1;
  int FromServer_ = -1;
  std::vector<std::uint8_t> Pending_;
};

}  // namespace hpil::test
