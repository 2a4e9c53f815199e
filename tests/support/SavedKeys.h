// The keys a shutdown writes to the settings file: every one the program
// keeps for the next start.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/SettingsFile.h"

namespace hpil::test {

// Those of them the file lacks, as "Section/Key".
inline std::vector<std::string> MissingSavedKeys(const SettingsFile& settings) {
  const std::pair<const char*, const char*> kept[] = {
      {"Interface", "Left"},       {"Interface", "Top"},          {"Interface", "Port"},
      {"TapeDevice", "FileName"},  {"ParallelDevice", "Port"},    {"SerialDevice", "Port"},
      {"SerialDevice", "BaudRate"}, {"SerialDevice", "Parity"},   {"SerialDevice", "ByteSize"},
      {"SerialDevice", "StopBits"}};
  std::vector<std::string> missing;
  for (const auto& [section, key] : kept)
    if (settings.ReadText(section, key, "<missing>") == "<missing>")
      missing.push_back(std::string(section) + "/" + key);
  return missing;
}

}  // namespace hpil::test
