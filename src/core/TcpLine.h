// The virtual loop over TCP as the loop driver's line. Our program is one
// stretch of the loop's cable: the device before us connects to our in
// port and sends us its frames; we connect to the in port of the device
// after us and send it ours. A frame is two bytes in network byte order,
// the 11 frame bits low, the upper five ignored on receipt.
//
// Nothing here waits: the sockets are non-blocking, a lost or refused out
// connection is tried again every RetryMs, a second incoming connection
// replaces the first, and a frame that would leave while the out side is
// not connected is dropped and counted. The start-up binds the listening
// sockets on the window thread (so that a port in use is reported at once);
// from the driver's start on only the loop thread uses the line.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/LoopLine.h"
#include "host/TcpSocket.h"

namespace hpil {

class LoopCore;

struct TcpLoopSettings {
  int InPort = 60001;
  std::string OutHost = "localhost";
  int OutPort = 60000;
  // Where the in port listens: empty for the loopback addresses only, "*"
  // for every address, or one address or name.
  std::string InAddress;
  bool operator==(const TcpLoopSettings&) const = default;
};

// Frames on the link.
std::array<std::uint8_t, 2> EncodeTcpFrame(Frame frame);

// Assembles frames from the bytes of one connection. An odd byte left when
// the connection closes is dropped: the next connection starts aligned.
class TcpFrameReader {
 public:
  static constexpr std::size_t Capacity = 512;
  // Room for more bytes, and taking them in.
  std::uint8_t* Space() { return Bytes_ + End_; }
  std::size_t SpaceLeft() const { return Capacity - End_; }
  void Added(std::size_t count) { End_ += count; }
  // The next whole frame, if one is in.
  std::optional<Frame> Take();
  void Reset() { Start_ = End_ = 0; }
  std::size_t Buffered() const { return End_ - Start_; }

 private:
  std::uint8_t Bytes_[Capacity] = {};
  std::size_t Start_ = 0;
  std::size_t End_ = 0;
};

class TcpLine : public LoopLine {
 public:
  static constexpr int RetryMs = 500;

  // listen: the sockets the start-up bound (ListenTcp), none when binding failed.
  TcpLine(LoopCore& loop, TcpLoopSettings settings, ListenResult listen);
  ~TcpLine() override;
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  // Loop thread.
  bool Read(std::optional<Frame>& frame) override;
  void Write(Frame frame) override;
  void WaitIdle(int idleMs, int timeoutMs) override;
  bool CanSpin() const override { return false; }  // the sockets are always waited on

  // Any thread.
  int InPort() const { return InPort_; }
  const TcpLoopSettings& Settings() const { return Settings_; }
  bool InConnected() const { return InConnected_; }
  bool OutConnected() const { return OutConnected_; }
  std::uint64_t Dropped() const { return Dropped_; }
  // The addresses the in port is bound to ("127.0.0.1:60001", "[::1]:60001").
  std::vector<std::string> ListenAddresses() const;
  // Whether the in port can be reached from other machines.
  bool ReachableFromNetwork() const { return Reachable_; }
  // The status text as last posted to the status bar: "Virtual loop: in
  // :60001 connected, out localhost:60000 connecting…".
  std::string PublishedStatus() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class OutState { Resolving, Connecting, Connected, Waiting };

  void Accept(int listenFd);
  void DropIn();
  void StartOut();
  void ConnectFinished();
  void LoseOut(bool refused);
  void CheckOut();
  bool FlushPending();
  void Publish();
  std::string StatusText() const;  // loop thread

  LoopCore& Loop_;
  TcpLoopSettings Settings_;
  std::vector<SocketFd> Listeners_;
  int InPort_ = 0;
  bool Reachable_ = false;
  SocketFd In_;
  TcpFrameReader Reader_;
  bool InDrained_ = false;  // the last read found the socket empty
  std::unique_ptr<Resolver> Resolver_;
  std::vector<SocketAddress> OutAddresses_;
  std::size_t NextAddress_ = 0;
  SocketFd Out_;
  OutState State_ = OutState::Resolving;
  Clock::time_point RetryAt_{};
  std::string OutProblem_;
  std::uint8_t PendingByte_ = 0;
  bool BytePending_ = false;
  std::atomic<bool> InConnected_{false};
  std::atomic<bool> OutConnected_{false};
  std::atomic<std::uint64_t> Dropped_{0};
  mutable std::mutex PublishedLock_;
  std::string Published_;
  bool Dirty_ = true;  // the status text may have changed
};

}  // namespace hpil
