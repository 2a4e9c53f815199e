/*
 * Maps a port name to its device node, passing paths through and numbering ttyS and lp nodes from
 * zero.
 */
#include "host/PortPath.h"

namespace hpil {

std::string PortDevicePath(const std::string& name, PortKind kind) {
  if (!name.empty() && name[0] == '/') return name;
  const bool serial = kind == PortKind::Serial;
  const char* prefix = serial ? "COM" : "LPT";
  const char* lower = serial ? "com" : "lpt";
  const char last = serial ? '9' : '4';
  if (name.size() == 4 && (name.compare(0, 3, prefix) == 0 || name.compare(0, 3, lower) == 0) &&
      name[3] >= '1' && name[3] <= last) {
    // "COM3" gives '3' - '1' = 2, so "/dev/ttyS2".
    return (serial ? "/dev/ttyS" : "/dev/lp") + std::to_string(name[3] - '1');
  }
  return {};
}

}  // namespace hpil
