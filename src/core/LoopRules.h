// What the loop driver sends for the frames that come in. Two places on a
// loop:
// - the loop's end (the serial link): the controller is on the other side
//   of the line; the roster ends in the terminator, only queued answers go
//   out, each released by a frame coming in, and a data frame coming back
//   while an answer runs is not offered to the devices;
// - a stretch of cable (the virtual loop over TCP): every frame that comes
//   in leaves again, exactly one for one, as our devices left it or as the
//   first answer one of them queued; our own data coming back round the loop
//   is heard by our listeners and is replaced by the talker's next frame;
//   a service request shows as the service-request bit on leaving frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/Frame.h"

namespace hpil {

class LoopCore;

class LoopRules {
 public:
  // Offers a frame to the devices in roster order; returns it as the last
  // device left it.
  using OfferFn = std::function<Frame(Frame)>;

  virtual ~LoopRules() = default;
  // A complete frame came in.
  virtual void FrameIn(Frame frame) = 0;
  // The frame to write now, if any.
  virtual std::optional<Frame> FrameOut() = 0;
  // A frame is owed and waits for a talker: the driver looks again soon
  // even while nothing comes in.
  virtual bool Holding() const { return false; }
};

std::unique_ptr<LoopRules> MakeLoopEndRules(LoopCore& loop, LoopRules::OfferFn offer);
std::unique_ptr<LoopRules> MakeStretchRules(LoopCore& loop, LoopRules::OfferFn offer);

}  // namespace hpil
