/*
 * Builds the TCP layer on POSIX sockets: getaddrinfo lookups, listening with one socket per
 * address, accepting, non-blocking connects and name lookups in the background. ListenTcp turns an
 * address text into targets, either the two loopback addresses or lookup results, binds each
 * through BindListen and carries the first socket's real port to the rest. Resolver answers
 * numeric addresses at once and otherwise hands the lookup to a detached thread that shares a
 * State with the object through a shared_ptr, so either may end first. SplitHostPort and
 * JoinHostPort convert between "host:port" text and its parts.
 */
#include "host/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/SystemReason.h"

namespace hpil {
namespace {

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Returns the stream addresses getaddrinfo gives, in its order; an empty host is passed as null,
// which with AI_PASSIVE yields the wildcard addresses. AI_NUMERICSERV fits because the service is
// the decimal port text, e.g. 60001 becomes "60001". On failure the vector is empty and error gets
// the gai_strerror text.
std::vector<SocketAddress> Lookup(const std::string& host, int port, int flags, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  std::vector<SocketAddress> found;
  if (rc != 0) {
    if (error) *error = ::gai_strerror(rc);
    return found;
  }
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // An entry longer than sockaddr_storage is skipped, since it could not be copied whole.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.Storage, a->ai_addr, a->ai_addrlen);
    address.Length = a->ai_addrlen;
    found.push_back(address);
  }
  ::freeaddrinfo(list);
  return found;
}

// Every family other than AF_INET gets the IPv6 loopback.
SocketAddress Loopback(int family, int port) {
  SocketAddress address;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.Storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.Length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.Storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    in6->sin6_addr = in6addr_loopback;
    address.Length = sizeof(sockaddr_in6);
  }
  return address;
}

// An address of any other family is left unchanged.
void SetPort(SocketAddress& address, int port) {
  if (address.Family() == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&address.Storage)->sin_port = htons(static_cast<std::uint16_t>(port));
  } else if (address.Family() == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&address.Storage)->sin6_port = htons(static_cast<std::uint16_t>(port));
  }
}

// 0 for any other family, including the empty address LocalAddress returns on failure.
int PortOf(const SocketAddress& address) {
  if (address.Family() == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address.Storage)->sin_port);
  if (address.Family() == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address.Storage)->sin6_port);
  return 0;
}

// Binds and listens; the error number on failure.
int BindListen(const SocketAddress& address, SocketFd& socket) {
  // Non-blocking, so that AcceptTcp on this socket returns at once when nothing waits.
  socket.Reset(::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return errno;
  const int one = 1;
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Each family on a socket of its own, so that "::" does not take the IPv4 port too.
  if (address.Family() == AF_INET6) ::setsockopt(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) != 0 ||
      ::listen(socket.Get(), 4) != 0) {
    // errno is saved before Reset, whose close could overwrite it.
    const int error = errno;
    socket.Reset();
    return error;
  }
  return 0;
}

}  // namespace

// Closes any descriptor held before taking the new one; the default -1 only closes.
void SocketFd::Reset(int fd) {
  if (Fd_ >= 0) ::close(Fd_);
  Fd_ = fd;
}

std::string FormatAddress(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.Family() == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address.Storage)->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(PortOf(address));
  }
  if (address.Family() == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address.Storage)->sin6_addr, text,
                sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(PortOf(address));
  }
  return "?";
}

SocketAddress LocalAddress(int fd) {
  SocketAddress address;
  // Length goes in as the room available and comes back as the size getsockname filled.
  address.Length = sizeof address.Storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address.Storage), &address.Length) != 0)
    address = SocketAddress{};
  return address;
}

bool IsLoopback(const SocketAddress& address) {
  if (address.Family() == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address.Storage);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.Family() == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.Storage);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

ListenResult ListenTcp(const std::string& address, int port) {
  ListenResult result;
  std::vector<SocketAddress> targets;
  const bool loopbackOnly = address.empty();
  if (loopbackOnly) {
    targets = {Loopback(AF_INET, port), Loopback(AF_INET6, port)};
  } else {
    std::string error;
    // "*" becomes the empty host, which Lookup passes as null with AI_PASSIVE, giving the wildcard
    // address of each family.
    targets = Lookup(address == "*" ? std::string() : address, port, AI_PASSIVE, &error);
    if (targets.empty()) {
      result.Error = "Cannot listen on " + address + " port " + std::to_string(port) + ": " + error + ".";
      return result;
    }
  }
  int firstError = 0;
  // Taken by value, because SetPort changes this copy.
  for (SocketAddress target : targets) {
    // Port 0 binds the first socket to a free port and the others to the same.
    if (result.Port != 0) SetPort(target, result.Port);
    SocketFd socket;
    const int error = BindListen(target, socket);
    if (error != 0) {
      // The loopback, or for "*" the all-addresses, of a family this host
      // lacks is left out; any other failure counts.
      if ((loopbackOnly || address == "*") && (error == EAFNOSUPPORT || error == EADDRNOTAVAIL)) continue;
      if (firstError == 0) firstError = error;
      continue;
    }
    // Read back from the bound socket: with port 0 and a kernel choice of 40123, the next target
    // is bound to 40123.
    result.Port = PortOf(LocalAddress(socket.Get()));
    result.Sockets.push_back(std::move(socket));
  }
  // All or nothing: any counted failure closes the sockets already listening; when every target
  // was left out, EADDRNOTAVAIL supplies the reason.
  if (firstError != 0 || result.Sockets.empty()) {
    result.Sockets.clear();
    const std::string where = loopbackOnly ? std::string() : " on " + address;
    result.Error = "Cannot listen on TCP port " + std::to_string(port) + where + ": " +
                   SystemReason(firstError != 0 ? firstError : EADDRNOTAVAIL) + ".";
    result.Port = 0;
  }
  return result;
}

SocketFd AcceptTcp(int listenFd) {
  // The peer's address is not collected; with nothing waiting accept4 fails and the result is
  // invalid.
  SocketFd socket(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (socket.Valid()) NoDelay(socket.Get());
  return socket;
}

SocketFd StartConnect(const SocketAddress& address) {
  SocketFd socket(::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return socket;
  NoDelay(socket.Get());
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome comes later through
  // ConnectResult.
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) != 0 &&
      errno != EINPROGRESS) {
    socket.Reset();
  }
  return socket;
}

// Reads the pending socket error with SO_ERROR; a failing getsockopt returns its own errno
// instead.
int ConnectResult(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

struct Resolver::State {
  mutable std::mutex Lock;
  bool Done = false;
  std::vector<SocketAddress> Addresses;
  std::string Error;
};

Resolver::Resolver(const std::string& host, int port) : State_(std::make_shared<State>()) {
  // A numeric address needs no lookup.
  std::string error;
  std::vector<SocketAddress> numeric = Lookup(host, port, AI_NUMERICHOST, &error);
  if (!numeric.empty()) {
    State_->Addresses = std::move(numeric);
    State_->Done = true;
    return;
  }
  // The lambda holds its own copy of the shared_ptr, so State lives on while the thread runs even
  // after the Resolver is gone.
  std::thread([state = State_, host, port] {
    std::string failure;
    // AI_ADDRCONFIG first keeps to families the host has configured; when that yields nothing the
    // lookup is repeated without it, and the error text kept is that of the last attempt.
    std::vector<SocketAddress> found = Lookup(host, port, AI_ADDRCONFIG, &failure);
    if (found.empty()) found = Lookup(host, port, 0, &failure);
    const std::lock_guard<std::mutex> hold(state->Lock);
    state->Addresses = std::move(found);
    state->Error = failure;
    state->Done = true;
  }).detach();
}

bool Resolver::Done() const {
  const std::lock_guard<std::mutex> hold(State_->Lock);
  return State_->Done;
}

std::vector<SocketAddress> Resolver::Addresses() const {
  const std::lock_guard<std::mutex> hold(State_->Lock);
  return State_->Addresses;
}

std::string Resolver::Error() const {
  const std::lock_guard<std::mutex> hold(State_->Lock);
  return State_->Error;
}

// "[::1]:80" gives host "::1" and port 80; without brackets exactly one colon is allowed, so
// "::1:80" is refused.
bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // At most five digits, so value cannot overflow an int; "99999" passes here and is refused by
  // the range check.
  if (host.empty() || portText.empty() || portText.size() > 5) return false;
  int value = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

std::string JoinHostPort(const std::string& host, int port) {
  // Any colon is taken as the mark of an IPv6 address and bracketed, matching the form
  // SplitHostPort accepts.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace hpil
