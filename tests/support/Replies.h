// Takes every queued reply as the driver would send them, one per arming.
#pragma once

#include <vector>

#include "core/Frame.h"
#include "core/LoopCore.h"

namespace hpil::test {

inline std::vector<Frame> DrainReplies(LoopCore& loop) {
  std::vector<Frame> out;
  loop.ArmIfPending();
  while (auto f = loop.TakeArmedReply()) {
    out.push_back(*f);
    loop.ArmIfPending();
  }
  return out;
}

}  // namespace hpil::test
