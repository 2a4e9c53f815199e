#include "core/InterfaceLine.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "host/PortPath.h"

namespace hpil {
namespace {

// Waits until fd is readable or timeoutMs passes; true when it is readable.
bool WaitOn(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

InterfaceLine::InterfaceLine(LoopCore& loop, std::string name, LineSettings line, Opener opener)
    : Loop_(loop), Name_(std::move(name)), Line_(line), Opener_(std::move(opener)) {
  HostPorts_ = !Opener_;
  if (!Opener_) Opener_ = [](const std::string& port) { return OpenSerialPort(port); };
}

std::unique_ptr<SerialPort> InterfaceLine::Open(int* errorNumber) const {
  if (errorNumber) *errorNumber = 0;
  return HostPorts_ ? OpenSerialPort(Name_, errorNumber) : Opener_(Name_);
}

InterfaceLine::~InterfaceLine() = default;

void InterfaceLine::Adopt(std::unique_ptr<SerialPort> port, const std::string& byIdFolder) {
  Port_ = std::move(port);
  Waiting_ = false;
  ComeBackNames_.clear();
  HungUpNote_.clear();
  if (!Port_) return;
  Configure(*Port_);
  // A line of our own making (a pseudo-terminal) cannot come back; a device
  // can, under its path or, after a replug under a new node, under its
  // stable by-id name.
  const std::string path = PortDevicePath(Name_, PortKind::Serial);
  if (!Port_->PeerPath().empty() || path.empty()) return;
  std::vector<std::string> names = SerialAliases(path, byIdFolder);
  if (names.empty()) names.push_back(path);
  NoteComeBackNames(names);
  if (ComeBackNames_.empty())
    HungUpNote_ = Name_ + " has hung up: choose the port and press Restart";
}

// Looks at what each name leads to while the port is open, so that a lost
// pseudo-terminal's old link is told from a new one.
void InterfaceLine::NoteComeBackNames(const std::vector<std::string>& names) {
  ComeBackNames_.clear();
  for (const std::string& name : names) {
    ComeBackName comeBack(name);
    if (!comeBack.Never()) ComeBackNames_.push_back(std::move(comeBack));
  }
}

void InterfaceLine::Configure(SerialPort& port) {
  port.ApplyLineSettings(Line_);  // a refusal keeps what the port had
  port.Purge();
  Note(SpeedNote(Name_, Line_.BaudRate));
}

void InterfaceLine::Note(const std::string& text) {
  Loop_.HostServices().StatusNote(StatusTopic::InterfacePort, text);
}

bool InterfaceLine::ReadByte(std::uint8_t& byte) {
  if (!Port_) return false;
  if (Port_->ReadByte(byte)) return true;
  if (Port_->HungUp()) Lose();
  return false;
}

bool InterfaceLine::Read(std::optional<Frame>& frame) {
  std::uint8_t byte = 0;
  if (!ReadByte(byte)) return false;
  frame = Decoder_.Push(byte);  // the low byte of a pair follows in the very next pass
  return true;
}

void InterfaceLine::Write(Frame frame) { WriteWire(EncodeFrame(frame)); }

void InterfaceLine::WriteWire(const WireBytes& wire) {
  if (!Port_) return;  // no line: the frame counts as sent
  if (!Port_->Write(wire.Bytes, wire.Count, Loop_.StopFd()) && Port_->HungUp()) Lose();
}

void InterfaceLine::Lose() {
  if (ComeBackNames_.empty()) {
    // Kept: waited on by the idle period, and told once.
    if (!HungUpNote_.empty()) Note(std::exchange(HungUpNote_, std::string()));
    return;
  }
  // Closed at once, so that the device can go away and its node be reused.
  Port_.reset();
  Waiting_ = true;
  Note("Waiting for " + Name_ + " to come back");
}

void InterfaceLine::TryReopen() {
  for (const ComeBackName& name : ComeBackNames_) {
    if (!name.MayOpen()) continue;
    std::unique_ptr<SerialPort> port = Opener_(name.Name());
    if (!port) continue;
    port->ReadLineSettings();
    Port_ = std::move(port);
    Waiting_ = false;
    Configure(*Port_);
    std::vector<std::string> names;
    for (const ComeBackName& known : ComeBackNames_) names.push_back(known.Name());
    NoteComeBackNames(names);
    return;
  }
}

void InterfaceLine::WaitIdle(int idleMs, int timeoutMs) {
  const int wake = Loop_.WakeFd();
  // The shorter of two waits, -1 standing for no limit.
  const auto shorter = [timeoutMs](int ms) {
    return timeoutMs < 0 ? ms : ms < 0 ? timeoutMs : std::min(ms, timeoutMs);
  };
  if (Waiting_) {
    if (WaitOn(wake, shorter(ReopenIntervalMs))) {
      Loop_.DrainWake();
    } else {
      TryReopen();
    }
    return;
  }
  if (!Port_) {
    if (WaitOn(wake, timeoutMs)) Loop_.DrainWake();
    return;
  }
  WaitResult result = Port_->WaitReadable(wake, timeoutMs);
  if (result == WaitResult::Hangup) {
    Lose();
    if (Waiting_) return;
    // A port that cannot come back is waited on by the idle period, at
    // least a millisecond, never in a tight loop.
    if (WaitOn(wake, shorter(std::max(idleMs, 1)))) result = WaitResult::Woken;
  }
  if (result == WaitResult::Woken) Loop_.DrainWake();
}

}  // namespace hpil
