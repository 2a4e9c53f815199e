/*
 * Builds the entries of the port selectors and the checks made on them. DiscoverSerialDevices
 * scans a device folder for ttyUSB and ttyACM nodes and the by-id links, and MergePortEntries
 * appends what it finds after the fixed COM and LPT names. PortPresent checks that a name's node,
 * and for COM its hardware, is there. SamePort and NextPortEntry move one selector off the device
 * the other one uses. Names reach nodes through PortDevicePath.
 */
#include "host/PortList.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/PortPath.h"

namespace hpil {
namespace {

namespace fs = std::filesystem;

// The number after prefix in name, or -1 when name is not prefix + digits.
long NumberAfter(const std::string& name, const std::string& prefix) {
  // The name must be longer than the prefix, so a bare "ttyUSB" gives -1 rather than 0; "ttyUSB12"
  // gives 12.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    // The bound stops before number * 10 + 9 could pass LONG_MAX, so an overlong run of digits
    // gives -1 instead of overflowing.
    if (name[i] < '0' || name[i] > '9' || number > LONG_MAX / 10 - 10) return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// "COMn" becomes its /dev/ttyS node and a path stays as it is; links are then followed to the
// final node. Any other name gives empty.
std::string Resolved(const std::string& name) {
  std::string path = PortDevicePath(name, PortKind::Serial);
  if (path.empty()) return {};
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  // A path that cannot be resolved, such as a missing node, is compared as written.
  return error ? path : canonical.string();
}

}  // namespace

std::vector<std::string> ComPortNames() {
  std::vector<std::string> names;
  for (int i = 1; i <= 9; ++i) names.push_back("COM" + std::to_string(i));
  return names;
}

std::vector<std::string> ParallelPortNames() { return {"LPT1", "LPT2", "LPT3", "LPT4"}; }

std::vector<std::string> DiscoverSerialDevices(const std::string& devFolder) {
  // The key (0 for USB, 1 for ACM, number) puts every ttyUSB before every ttyACM, and ttyUSB2
  // before ttyUSB10, which a plain name sort would reverse.
  std::vector<std::pair<std::pair<int, long>, std::string>> numbered;
  std::error_code error;
  // A missing folder sets error in the constructor, so the loop never runs; a failed step ends the
  // scan with what was found so far.
  for (fs::directory_iterator it(devFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const long usb = NumberAfter(name, "ttyUSB");
    const long acm = NumberAfter(name, "ttyACM");
    if (usb >= 0) numbered.push_back({{0, usb}, it->path().string()});
    if (acm >= 0) numbered.push_back({{1, acm}, it->path().string()});
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> found;
  for (const auto& entry : numbered) found.push_back(entry.second);

  std::vector<std::string> stable;
  // error is reused, so it is cleared; a missing by-id folder adds nothing.
  error.clear();
  for (fs::directory_iterator it(devFolder + "/serial/by-id", error), end; !error && it != end;
       it.increment(error))
    stable.push_back(it->path().string());
  std::sort(stable.begin(), stable.end());
  // A by-id link and the ttyUSB node it leads to are both listed.
  found.insert(found.end(), stable.begin(), stable.end());
  return found;
}

bool PortPresent(const std::string& name, bool parallel, const std::string& devFolder,
                 const std::string& sysFolder) {
  std::error_code error;
  // An absolute path counts as present only when what it names exists; an error counts as absent.
  if (!name.empty() && name[0] == '/') return fs::exists(name, error);
  std::string path = PortDevicePath(name, parallel ? PortKind::Parallel : PortKind::Serial);
  // Names that stand for no node, such as "PTY", count as present.
  if (path.empty()) return true;
  // PortDevicePath gives "/dev/" plus the node for every non-path name, so the node name is looked
  // up under devFolder instead.
  const std::string node = path.substr(std::string("/dev/").size());  // "ttyS2", "lp1"
  if (!fs::exists(devFolder + "/" + node, error)) return false;
  if (parallel) return true;
  // No type to read (no sysfs): the node is all there is to go by.
  std::FILE* typeFile = std::fopen((sysFolder + "/" + node + "/type").c_str(), "r");
  if (typeFile == nullptr) return true;
  int type = -1;
  const bool read = std::fscanf(typeFile, "%d", &type) == 1;
  std::fclose(typeFile);
  // Unreadable content counts as present; only a type of 0 means no hardware.
  return !read || type != 0;
}

std::vector<std::string> MergePortEntries(const std::vector<std::string>& fixed,
                                          const std::vector<std::string>& discovered) {
  std::vector<std::string> entries = fixed;
  for (const std::string& name : discovered)
    if (std::find(entries.begin(), entries.end(), name) == entries.end()) entries.push_back(name);
  return entries;
}

bool SamePort(const std::string& a, const std::string& b) {
  if (a == "PTY" || b == "PTY") return false;
  if (a == b) return true;
  const std::string pathA = Resolved(a);
  // Resolved is empty for names without a node, so two different such names never match.
  return !pathA.empty() && pathA == Resolved(b);
}

std::string NextPortEntry(const std::vector<std::string>& entries, const std::string& current) {
  const long com = NumberAfter(current, "COM");
  // The COM entries cycle among themselves whatever the list holds: COM3 gives COM4, and COM9
  // gives 9 % 9 + 1 = COM1.
  if (com >= 1 && com <= 9) return "COM" + std::to_string(com % 9 + 1);
  if (entries.empty()) return current;
  const auto at = std::find(entries.begin(), entries.end(), current);
  // A name not found, or the last entry, leads back to the first entry.
  if (at == entries.end() || at + 1 == entries.end()) return entries.front();
  return *(at + 1);
}

}  // namespace hpil
