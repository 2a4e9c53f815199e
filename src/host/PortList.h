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

// Whether the device a port name stands for is there. "COMn" is a
// /dev/ttyS node that has a serial port behind it (the kernel makes nodes
// for ports that have no hardware and says so in the port's "type" under
// sysFolder, 0 meaning none); "LPTn" is a /dev/lp node; a path names a node
// that exists. Names that stand for no device node ("PTY", anything else)
// count as there. devFolder and sysFolder have no trailing slash (tests use
// folders of their own).
bool PortPresent(const std::string& name, bool parallel, const std::string& devFolder = "/dev",
                 const std::string& sysFolder = "/sys/class/tty");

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
