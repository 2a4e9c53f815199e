// The controller device ("HP41"): answers like a generic device.
#pragma once

#include "core/DeviceUnit.h"

namespace hpil {

// The controller device: a generic device of its own class; every frame
// goes to the inherited handler.
class XController : public XDevice {
 public:
  using XDevice::XDevice;
};

}  // namespace hpil
