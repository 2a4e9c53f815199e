// TCP sockets for the virtual loop: listening sockets, accepted connections
// and outgoing connections, all non-blocking, with TCP_NODELAY on every
// connection (a frame is two bytes and must not wait for Nagle). Names are
// resolved on a thread of their own, so that no caller waits for a DNS server.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hpil {

// An owned file descriptor, closed by the destructor.
class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : Fd_(fd) {}
  ~SocketFd() { Reset(); }
  SocketFd(SocketFd&& other) noexcept : Fd_(other.Release()) {}
  SocketFd& operator=(SocketFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;

  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  int Release() {
    const int fd = Fd_;
    Fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int Fd_ = -1;
};

// A socket address that getaddrinfo or accept produced.
struct SocketAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;
  int Family() const { return Storage.ss_family; }
};

// "127.0.0.1:60001", "[::1]:60001".
std::string FormatAddress(const SocketAddress& address);
// The address a socket is bound to.
SocketAddress LocalAddress(int fd);
bool IsLoopback(const SocketAddress& address);

// Listens on port: an empty address means the loopback addresses 127.0.0.1
// and ::1 (whichever this host has), "*" every address of both families,
// anything else a numeric address or a name. Port 0 picks a free port, the
// same one for every socket. Error is empty on success; otherwise it names
// the port and the reason, and no socket is left open.
struct ListenResult {
  std::vector<SocketFd> Sockets;
  int Port = 0;
  std::string Error;
};
ListenResult ListenTcp(const std::string& address, int port);

// Accepts one waiting connection (non-blocking, TCP_NODELAY); invalid when none waits.
SocketFd AcceptTcp(int listenFd);

// Starts a non-blocking connect; invalid when the socket cannot even be
// made. Finished when the socket becomes writable: ConnectResult says how.
SocketFd StartConnect(const SocketAddress& address);
// 0 when connected, otherwise the error number.
int ConnectResult(int fd);

// A name looked up on a thread of its own. Done() is false until the answer
// is in; the thread outlives the object harmlessly when it is dropped first.
class Resolver {
 public:
  Resolver(const std::string& host, int port);
  bool Done() const;
  // The addresses found (empty with an error text when none).
  std::vector<SocketAddress> Addresses() const;
  std::string Error() const;

 private:
  struct State;
  std::shared_ptr<State> State_;
};

// Splits "host:port" or "[v6]:port"; false when it is not of that form or
// the port is not 1 to 65535.
bool SplitHostPort(const std::string& text, std::string& host, int& port);
// Joins them back, with brackets around an IPv6 address.
std::string JoinHostPort(const std::string& host, int port);

}  // namespace hpil
