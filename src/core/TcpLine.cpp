#include "core/TcpLine.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "host/SystemReason.h"

namespace hpil {

std::array<std::uint8_t, 2> EncodeTcpFrame(Frame frame) {
  return {static_cast<std::uint8_t>((frame >> 8) & 0x07), static_cast<std::uint8_t>(frame & 0xFF)};
}

std::optional<Frame> TcpFrameReader::Take() {
  if (End_ - Start_ < 2) {
    // Keeps the odd byte at the front, so that there is room behind it.
    if (Start_ == End_) {
      Start_ = End_ = 0;
    } else if (Start_ > 0) {
      Bytes_[0] = Bytes_[Start_];
      Start_ = 0;
      End_ = 1;
    }
    return std::nullopt;
  }
  const Frame frame = static_cast<Frame>(((Bytes_[Start_] << 8) | Bytes_[Start_ + 1]) & 0x7FF);
  Start_ += 2;
  return frame;
}

TcpLine::TcpLine(LoopCore& loop, TcpLoopSettings settings, ListenResult listen)
    : Loop_(loop), Settings_(std::move(settings)), Listeners_(std::move(listen.Sockets)), InPort_(listen.Port) {
  for (const SocketFd& socket : Listeners_)
    if (!IsLoopback(LocalAddress(socket.Get()))) Reachable_ = true;
  StartOut();
  Publish();
}

TcpLine::~TcpLine() { Loop_.HostServices().StatusNote(StatusTopic::VirtualLoop, ""); }

std::vector<std::string> TcpLine::ListenAddresses() const {
  std::vector<std::string> list;
  for (const SocketFd& socket : Listeners_) list.push_back(FormatAddress(LocalAddress(socket.Get())));
  return list;
}

std::string TcpLine::StatusText() const {
  std::string text = "Virtual loop: in ";
  if (Listeners_.empty()) {
    text += ":" + std::to_string(Settings_.InPort) + " not listening";
  } else {
    text += (Settings_.InAddress.empty() ? std::string() : Settings_.InAddress) + ":" + std::to_string(InPort_);
    text += InConnected_ ? " connected" : " listening";
  }
  text += ", out " + JoinHostPort(Settings_.OutHost, Settings_.OutPort);
  switch (State_) {
    case OutState::Connected:
      text += " connected";
      break;
    case OutState::Waiting:
      text += OutProblem_.empty() ? " connecting…" : " " + OutProblem_ + ", retrying";
      break;
    default:
      text += " connecting…";
      break;
  }
  if (const std::uint64_t dropped = Dropped_; dropped > 0)
    text += "; " + std::to_string(dropped) + (dropped == 1 ? " frame" : " frames") + " dropped";
  if (Reachable_) text += "; reachable from the network";
  return text;
}

void TcpLine::Publish() {
  if (!Dirty_) return;
  Dirty_ = false;
  std::string text = StatusText();
  {
    const std::lock_guard<std::mutex> hold(PublishedLock_);
    if (text == Published_) return;
    Published_ = text;
  }
  Loop_.HostServices().StatusNote(StatusTopic::VirtualLoop, text);
}

std::string TcpLine::PublishedStatus() const {
  const std::lock_guard<std::mutex> hold(PublishedLock_);
  return Published_;
}

bool TcpLine::Read(std::optional<Frame>& frame) {
  if ((frame = Reader_.Take())) return true;
  // A read that left room found the socket empty: the idle wait tells when
  // more comes, which saves a read that would find nothing.
  if (!In_.Valid() || InDrained_) return false;
  const std::size_t room = Reader_.SpaceLeft();
  const ssize_t n = ::recv(In_.Get(), Reader_.Space(), room, 0);
  if (n > 0) {
    InDrained_ = static_cast<std::size_t>(n) < room;
    Reader_.Added(static_cast<std::size_t>(n));
    frame = Reader_.Take();
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  DropIn();  // closed or failed: an odd byte goes with it
  return true;
}

void TcpLine::DropIn() {
  In_.Reset();
  InDrained_ = false;
  Reader_.Reset();
  InConnected_ = false;
  Dirty_ = true;
}

void TcpLine::Accept(int listenFd) {
  SocketFd socket = AcceptTcp(listenFd);
  if (!socket.Valid()) return;
  // The device before us has connected again: the new connection replaces
  // the old one, and starts aligned.
  In_ = std::move(socket);
  InDrained_ = false;
  Reader_.Reset();
  InConnected_ = true;
  Dirty_ = true;
}

void TcpLine::Write(Frame frame) {
  if (State_ != OutState::Connected || (BytePending_ && !FlushPending())) {
    ++Dropped_;
    Dirty_ = true;
    return;
  }
  const std::array<std::uint8_t, 2> bytes = EncodeTcpFrame(frame);
  const ssize_t n = ::send(Out_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n == 2) return;
  if (n == 1) {
    // The rest goes before anything else, so that the frame leaves whole.
    PendingByte_ = bytes[1];
    BytePending_ = true;
    return;
  }
  ++Dropped_;
  Dirty_ = true;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) LoseOut(false);
}

bool TcpLine::FlushPending() {
  const ssize_t n = ::send(Out_.Get(), &PendingByte_, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n == 1) {
    BytePending_ = false;
    return true;
  }
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) LoseOut(false);
  return false;
}

void TcpLine::StartOut() {
  Out_.Reset();
  OutConnected_ = false;
  BytePending_ = false;
  Dirty_ = true;
  if (OutAddresses_.empty()) {
    if (!Resolver_) Resolver_ = std::make_unique<Resolver>(Settings_.OutHost, Settings_.OutPort);
    if (!Resolver_->Done()) {
      State_ = OutState::Resolving;
      return;
    }
    OutAddresses_ = Resolver_->Addresses();
    const std::string error = Resolver_->Error();
    Resolver_.reset();
    NextAddress_ = 0;
    if (OutAddresses_.empty()) {
      // Looked up again at the next try: the name may appear.
      OutProblem_ = error.empty() ? "not found" : error;
      State_ = OutState::Waiting;
      RetryAt_ = Clock::now() + std::chrono::milliseconds(RetryMs);
      return;
    }
  }
  Out_ = StartConnect(OutAddresses_[NextAddress_]);
  State_ = OutState::Connecting;
  if (!Out_.Valid()) LoseOut(true);
}

void TcpLine::ConnectFinished() {
  const int error = ConnectResult(Out_.Get());
  if (error != 0) {
    OutProblem_ = SystemReason(error);
    LoseOut(true);
    return;
  }
  State_ = OutState::Connected;
  OutConnected_ = true;
  OutProblem_.clear();
  Dirty_ = true;
}

void TcpLine::LoseOut(bool refused) {
  Out_.Reset();
  OutConnected_ = false;
  BytePending_ = false;
  Dirty_ = true;
  State_ = OutState::Waiting;
  if (!refused) {
    // Lost: the device after us may be back at once.
    OutProblem_.clear();
    RetryAt_ = Clock::now();
    return;
  }
  // Refused: the next address at once, all of them again after the pause.
  if (++NextAddress_ < OutAddresses_.size()) {
    RetryAt_ = Clock::now();
    return;
  }
  NextAddress_ = 0;
  OutAddresses_.clear();  // looked up again, in case the name moved
  RetryAt_ = Clock::now() + std::chrono::milliseconds(RetryMs);
}

void TcpLine::CheckOut() {
  // The device after us sends nothing on this connection; what comes is
  // read and dropped, and the end of it is the connection closing.
  std::uint8_t scrap[256];
  for (;;) {
    const ssize_t n = ::recv(Out_.Get(), scrap, sizeof scrap, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    LoseOut(false);
    return;
  }
}

void TcpLine::WaitIdle(int /*idleMs*/, int timeoutMs) {
  const auto now = Clock::now();
  if (State_ == OutState::Waiting && now >= RetryAt_) StartOut();
  if (State_ == OutState::Resolving) StartOut();
  Publish();

  // The wake-up descriptor, the listeners, the in and out connections.
  pollfd fds[8];
  nfds_t count = 0;
  fds[count++] = {Loop_.WakeFd(), POLLIN, 0};
  const nfds_t firstListener = count;
  for (const SocketFd& socket : Listeners_)
    if (count < 6) fds[count++] = {socket.Get(), POLLIN, 0};
  const nfds_t listenerEnd = count;
  int inIndex = -1;
  if (In_.Valid()) {
    inIndex = static_cast<int>(count);
    fds[count++] = {In_.Get(), POLLIN, 0};
  }
  int outIndex = -1;
  if (Out_.Valid()) {
    short events = POLLIN;
    if (State_ == OutState::Connecting || BytePending_) events |= POLLOUT;
    outIndex = static_cast<int>(count);
    fds[count++] = {Out_.Get(), events, 0};
  }
  int wait = timeoutMs;
  auto limit = [&wait](int ms) { wait = wait < 0 ? ms : std::min(wait, ms); };
  if (State_ == OutState::Waiting) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(RetryAt_ - now).count();
    limit(static_cast<int>(std::max<long long>(left, 0)) + 1);
  }
  if (State_ == OutState::Resolving) limit(20);  // the lookup runs on its own thread

  if (::poll(fds, count, wait) <= 0) return;
  if (fds[0].revents != 0) Loop_.DrainWake();
  for (nfds_t i = firstListener; i < listenerEnd; ++i)
    if (fds[i].revents & POLLIN) Accept(fds[i].fd);
  if (outIndex >= 0 && fds[outIndex].revents != 0 && Out_.Get() == fds[outIndex].fd) {
    const short revents = fds[outIndex].revents;
    if (State_ == OutState::Connecting) {
      ConnectFinished();
    } else if (State_ == OutState::Connected) {
      if (BytePending_ && (revents & POLLOUT)) FlushPending();
      if (State_ == OutState::Connected && (revents & (POLLIN | POLLHUP | POLLERR))) CheckOut();
    }
  }
  // The in connection is read by the next pass.
  if (inIndex >= 0 && fds[inIndex].revents != 0 && In_.Get() == fds[inIndex].fd) InDrained_ = false;
  Publish();
}

}  // namespace hpil
