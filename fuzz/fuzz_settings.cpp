// The settings file: any text as the file, then one write and a read back.
// The write changes only its own key; every other key reads as before and no
// byte of the old file is lost; a refused write leaves the file as it was.
// Part of the inputs go through the real settings file on disk, which must
// agree with the text (and copy a file with unreadable lines to ".bak").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "FuzzSupport.h"
#include "core/IniText.h"
#include "core/SettingsFile.h"

using namespace hpil;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trimmed(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t") + 1 - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchDir folder;
  static const std::string path = folder.File("hpil-server.ini");
  // The last bytes choose the write: which section and key, and which part
  // of the input is the value.
  if (size < 4) return 0;
  const std::uint8_t pick = data[size - 4], which = data[size - 3];
  const std::size_t valueLength = data[size - 2] % 48, valueStart = data[size - 1];
  const std::string before(reinterpret_cast<const char*>(data), size - 4);

  const IniText ini(before);
  const auto keys = ini.Keys();
  static const char* const sections[] = {"Interface", "TapeDevice", "SerialDevice", "Helios", ""};
  static const char* const names[] = {"Port", "FileName", "Rows", "Left", "k"};
  std::string section = sections[pick % 5], key = names[which % 5];
  if ((pick & 0x80) && !keys.empty()) {
    section = keys[which % keys.size()].first;
    key = keys[which % keys.size()].second;
  }
  const std::string value =
      before.substr(std::min(valueStart, before.size()), valueLength);

  // The text itself: one edit, read back.
  IniText edited(before);
  const bool written = edited.SetValue(section, key, value);
  const std::string after = written ? edited.Text() : before;

  // One input in four goes through the settings file on disk as well: the
  // same reads, the same write, the same text in the file afterwards.
  if ((pick & 0x60) == 0x60) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << before;
    }
    ::unlink((path + ".bak").c_str());
    SettingsFile settings(path);
    for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
      const auto& [s, k] = keys[i];
      FUZZ_CHECK(settings.ReadText(s, k, "\x01") == ini.Value(s, k)->substr(0, 2047));
    }
    settings.ReadInteger(section, key, 0);
    FUZZ_CHECK(settings.WriteText(section, key, value) == written);
    FUZZ_CHECK(Contents(path) == after);
    if (written) FUZZ_CHECK(settings.ReadText(section, key, "\x01") == Trimmed(value).substr(0, 2047));
    if (written && ini.HasUnreadableLines() && after != before)
      FUZZ_CHECK(Contents(path + ".bak") == before);
  }
  if (!written) return 0;

  const IniText now(after);
  FUZZ_CHECK(now.Value(section, key) == std::optional<std::string>(Trimmed(value)));
  // Every other key keeps its value.
  for (const auto& [s, k] : keys) {
    // The written key itself, its names compared as the file compares them.
    if (IniText("[" + section + "]\n" + key + "=1\n").Value(s, k)) continue;
    FUZZ_CHECK(now.Value(s, k) == ini.Value(s, k));
  }
  // No byte of the old file is lost: only the old value's bytes are gone.
  const std::size_t oldValue = ini.Value(section, key) ? ini.Value(section, key)->size() : 0;
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  FUZZ_CHECK(prefix + suffix + oldValue >= before.size());
  return 0;
}
