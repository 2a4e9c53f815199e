// The controller device ("HP41"): answers like a generic device.
#pragma once

#include "core/DeviceUnit.h"

namespace hpil {

// The controller device: a generic device of its own class.
class XController : public XDevice {
 public:
  using XDevice::XDevice;
  bool HandleFrame(Frame& frame) override { return XDevice::HandleFrame(frame); }
};

}  // namespace hpil
