// Host port names: "COM1".."COM9" stand for /dev/ttyS0../dev/ttyS8 and
// "LPT1".."LPT4" for /dev/lp0../dev/lp3 (upper or lower case); a name that
// begins with "/" is a device path used as it is.
#pragma once

#include <string>

namespace hpil {

enum class PortKind { Serial, Parallel };

// The device path a port name of that kind stands for ("COM3" -> "/dev/ttyS2",
// "LPT2" -> "/dev/lp1"); empty for any other name.
std::string PortDevicePath(const std::string& name, PortKind kind);

}  // namespace hpil
