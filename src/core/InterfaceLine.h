// The interface port as the loop driver sees it. It owns the open port; when
// the port hangs up or fails it closes it, so that the device can go and come
// back, and waits for the same device: the same path, or one of the
// /dev/serial/by-id names it had. Then it opens it again with the same line
// settings, by itself, and the status bar says so meanwhile. A pseudo-terminal
// comes back only through a link made anew (see ComeBackName); one named by
// its number is kept, hung up, and the status bar says so.
//
// Threads: the start-up configures it on the window thread; from the
// driver's start on only the loop thread uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/LoopLine.h"
#include "core/WireCodec.h"
#include "host/ComeBackName.h"
#include "host/SerialPort.h"

namespace hpil {

class LoopCore;

class InterfaceLine : public LoopLine {
 public:
  using Opener = std::function<std::unique_ptr<SerialPort>(const std::string& name)>;
  // How often a vanished port is looked for.
  static constexpr int ReopenIntervalMs = 200;

  // name as the settings give it ("COM1", a path, "PTY"); the opener defaults
  // to the host's serial ports.
  InterfaceLine(LoopCore& loop, std::string name, LineSettings line, Opener opener = {});
  ~InterfaceLine() override;
  InterfaceLine(const InterfaceLine&) = delete;
  InterfaceLine& operator=(const InterfaceLine&) = delete;

  // Opens the port for the start-up; null when it cannot be opened, with
  // the host's error number in errorNumber (0 from an opener of a test).
  std::unique_ptr<SerialPort> Open(int* errorNumber = nullptr) const;
  // Takes the port the start-up opened and read (null: none), configures it
  // and notes the names under which it may come back.
  void Adopt(std::unique_ptr<SerialPort> port, const std::string& byIdFolder = "/dev/serial/by-id");

  SerialPort* Port() const { return Port_.get(); }
  // Hands the port back (the shutdown keeps the server's own pseudo-terminal
  // across a restart).
  std::unique_ptr<SerialPort> Release() { return std::move(Port_); }
  // The port went away and is being looked for.
  bool Waiting() const { return Waiting_; }

  // Loop thread. The line seam: one byte per read, in the wire encoding.
  bool Read(std::optional<Frame>& frame) override;
  // The whole frame or nothing, waiting for room until a stop is requested;
  // dropped while there is no port.
  void Write(Frame frame) override;
  // An idle pass: waits for a byte, a wake-up, or (for a port that has gone)
  // the next look for it. idleMs: the period a failed port is waited on.
  void WaitIdle(int idleMs, int timeoutMs) override;
  bool CanSpin() const override { return Port_ != nullptr && !Port_->HungUp(); }

  bool ReadByte(std::uint8_t& byte);
  void WriteWire(const WireBytes& wire);

 private:
  // Raw mode and the line settings, output and input purged; the status
  // note says whether the speed was refused.
  void Configure(SerialPort& port);
  void Lose();
  void TryReopen();
  // Looks at what each name leads to now; the names that can never bring
  // the line back are left out.
  void NoteComeBackNames(const std::vector<std::string>& names);
  void Note(const std::string& text);

  LoopCore& Loop_;
  std::string Name_;
  LineSettings Line_;
  Opener Opener_;
  bool HostPorts_ = false;  // the opener is the host's own, which tells why it failed
  std::unique_ptr<SerialPort> Port_;
  std::vector<ComeBackName> ComeBackNames_;  // empty: cannot be reopened
  std::string HungUpNote_;                   // for a port that cannot come back
  bool Waiting_ = false;
  FrameDecoder Decoder_;
};

}  // namespace hpil
