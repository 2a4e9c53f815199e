// Puts a device straight into a state that the loop would otherwise have to
// reach by frames, for tests of one handler at a time.
#pragma once

#include <cstdint>

#include "core/DeviceUnit.h"

namespace hpil::test {

struct DeviceProbe {
  static void SetListener(XDevice& device, bool on) { device.Listener_ = on; }
  static void SetTalker(XDevice& device, bool on) { device.Talker_ = on; }
  static void SetAddress(XDevice& device, std::uint8_t address) { device.Address_ = address; }
  static void SetStatus(XDevice& device, std::uint8_t status) { device.Status_ = status; }
};

}  // namespace hpil::test
