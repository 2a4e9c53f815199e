#include "core/SettingsFile.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace hpil {
namespace {
constexpr std::size_t MaxValueLength = 2047;
}

SettingsFile::SettingsFile(std::string path) : Path_(std::move(path)) {}

std::string SettingsFile::PathForProgram(const std::string& programFile) {
  const std::size_t slash = programFile.find_last_of('/');
  const std::size_t dot = programFile.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? programFile.substr(0, dot) : programFile) + ".ini";
}

bool SettingsFile::ParseInteger(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  if (*begin == '\0' || *begin == ' ' || *begin == '\t') return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = hex ? std::strtoll(begin, &end, 16) : std::strtoll(begin, &end, 10);
  if (errno != 0 || end == begin || *end != '\0') return false;
  if (hex) {
    if (parsed < 0 || parsed > 0xFFFFFFFFLL) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(parsed));
    return true;
  }
  if (parsed < std::numeric_limits<std::int32_t>::min() ||
      parsed > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

std::string SettingsFile::ReadText(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
  std::lock_guard<std::mutex> guard(Lock_);
  CSimpleIniA ini;
  if (ini.LoadFile(Path_.c_str()) < 0) return defaultValue;
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (value == nullptr) return defaultValue;
  std::string text(value);
  if (text.size() > MaxValueLength) text.resize(MaxValueLength);
  return text;
}

std::int32_t SettingsFile::ReadInteger(const std::string& section, const std::string& key,
                                       std::int32_t defaultValue) const {
  std::int32_t value = 0;
  return ParseInteger(ReadText(section, key, std::string()), value) ? value : defaultValue;
}

bool SettingsFile::WriteText(const std::string& section, const std::string& key,
                             const std::string& value) {
  std::lock_guard<std::mutex> guard(Lock_);
  CSimpleIniA ini;
  const SI_Error loaded = ini.LoadFile(Path_.c_str());
  if (loaded < 0 && loaded != SI_FILE) return false;
  if (loaded == SI_FILE && errno != ENOENT) return false;  // exists but unreadable: keep it
  ini.SetValue(section.c_str(), key.c_str(), value.c_str());
  // Write a sibling file and rename it over the old one, so a failure never
  // leaves a half-written settings file.
  const std::string temporary = Path_ + ".tmp";
  if (ini.SaveFile(temporary.c_str(), false) < 0) {
    std::remove(temporary.c_str());
    return ini.SaveFile(Path_.c_str(), false) >= 0;
  }
  if (std::rename(temporary.c_str(), Path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key,
                                std::int64_t value) {
  return WriteText(section, key, std::to_string(value));
}

}  // namespace hpil
