// The entries of the port selectors: the fixed names first, then the serial
// devices this machine has, found in a device folder (a fake one in tests);
// and the rule that keeps the interface port and the host serial port apart.
#pragma once

#include <string>
#include <vector>

namespace hpil {

// "COM1" to "COM9".
std::vector<std::string> ComPortNames();
// "LPT1" to "LPT4".
std::vector<std::string> ParallelPortNames();

// USB and ACM serial devices ("<dev>/ttyUSB0", "<dev>/ttyACM0", in number
// order) and the stable names under "<dev>/serial/by-id/" (sorted). devFolder
// has no trailing slash; a missing folder gives nothing.
std::vector<std::string> DiscoverSerialDevices(const std::string& devFolder = "/dev");

// fixed, then each discovered name that is not among them.
std::vector<std::string> MergePortEntries(const std::vector<std::string>& fixed,
                                          const std::vector<std::string>& discovered);

// True when two port names reach the same device: equal names, "COMn" and
// its device path, or two paths that resolve to the same node (a by-id link
// and its target). "PTY" is the server's own and never the same as another.
bool SamePort(const std::string& a, const std::string& b);

// The entry a selector moves to when it must leave `current`: the next of the
// nine "COMn" entries, "COM9" wrapping to "COM1"; for another entry the next
// one in the list, the last wrapping to the first; for a name that is in no
// entry, the first entry.
std::string NextPortEntry(const std::vector<std::string>& entries, const std::string& current);

}  // namespace hpil
