// The line between the loop driver and the rest of the loop: the serial
// interface port (InterfaceLine) or the virtual loop over TCP (TcpLine).
// Only the loop thread uses a line once the driver runs.
#pragma once

#include <optional>

#include "core/Frame.h"

namespace hpil {

class LoopLine {
 public:
  virtual ~LoopLine() = default;

  // Takes in what waits, without waiting: true when anything was read (a
  // byte of a frame counts); frame is set when a frame is complete.
  virtual bool Read(std::optional<Frame>& frame) = 0;
  // Writes the frame whole, or drops it (no line, not connected).
  virtual void Write(Frame frame) = 0;
  // An idle pass: waits for input, a wake-up, or timeoutMs (-1: no limit).
  // idleMs is the pause for a line that cannot be waited on.
  virtual void WaitIdle(int idleMs, int timeoutMs) = 0;
  // Whether an idle pass may only yield ("Idle" 0): the line can be read.
  virtual bool CanSpin() const = 0;
};

}  // namespace hpil
