/*
 * Keeps an INI settings file on disk, reading and rewriting the whole file on each call through
 * IniText. Reads fall back to the caller's default when the file or the key is missing; writes
 * change one value, leave the file alone when the text would not change, and save a backup once
 * per object before the first rewrite of a file holding unreadable lines. One mutex serialises
 * reads, writes and the notice about that backup.
 */
#include "core/SettingsFile.h"

#include "core/IniText.h"
#include "host/WholeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace hpil {
namespace {
constexpr std::size_t MaxValueLength = 2047;
}

SettingsFile::SettingsFile(std::string path) : Path_(std::move(path)) {}

std::string SettingsFile::PathForProgram(const std::string& programFile) {
  const std::size_t slash = programFile.find_last_of('/');
  const std::size_t dot = programFile.find_last_of('.');
  // A dot directly after the last slash starts a hidden name, not an extension: "/opt/.hpil" gives
  // "/opt/.hpil.ini", and "a.b/prog" gives "a.b/prog.ini" because its dot lies before the slash.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? programFile.substr(0, dot) : programFile) + ".ini";
}

bool SettingsFile::ParseInteger(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  // strtoll would skip leading blanks; they are refused so that " 5" is not read as 5.
  if (*begin == '\0' || *begin == ' ' || *begin == '\t') return false;
  // Cleared first so that an ERANGE from strtoll can be told from a left-over error.
  errno = 0;
  char* end = nullptr;
  long long parsed = hex ? std::strtoll(begin, &end, 16) : std::strtoll(begin, &end, 10);
  if (errno != 0 || end == begin || *end != '\0') return false;
  if (hex) {
    if (parsed < 0 || parsed > 0xFFFFFFFFLL) return false;
    // Hex covers the full unsigned 32-bit range and wraps into int32: "0xFFFFFFFF" gives -1.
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
  std::string text;
  int error = 0;
  if (!ReadWholeFile(Path_, text, error)) return defaultValue;
  const std::optional<std::string> value = IniText(std::move(text)).Value(section, key);
  if (!value) return defaultValue;
  // Longer values are cut to 2047 characters, not rejected.
  return value->size() > MaxValueLength ? value->substr(0, MaxValueLength) : *value;
}

std::int32_t SettingsFile::ReadInteger(const std::string& section, const std::string& key,
                                       std::int32_t defaultValue) const {
  std::int32_t value = 0;
  // Passing an empty default makes a missing key fail the parse and fall back to defaultValue.
  return ParseInteger(ReadText(section, key, std::string()), value) ? value : defaultValue;
}

bool SettingsFile::WriteText(const std::string& section, const std::string& key,
                             const std::string& value) {
  std::lock_guard<std::mutex> guard(Lock_);
  std::string text;
  int error = 0;
  // A file that exists but cannot be read is kept as it is.
  if (!ReadWholeFile(Path_, text, error) && error != ENOENT) return false;
  IniText ini(text);
  const bool unreadable = ini.HasUnreadableLines();
  if (!ini.SetValue(section, key, value)) return false;
  // A file that did not exist is written even when the new text equals the empty one, so the file
  // appears.
  if (ini.Text() == text && error != ENOENT) return true;  // the file holds it already
  // Set only after a successful copy: when the backup fails this write is refused, and the next
  // write tries the copy again.
  if (unreadable && !BackupChecked_) {
    if (!KeepBackup(text)) return false;
    BackupChecked_ = true;
  }
  return ReplaceWholeFile(Path_, ini.Text(), error);
}

bool SettingsFile::KeepBackup(const std::string& text) {
  std::string old;
  int error = 0;
  // A copy made by an earlier run, of the same text, has been told of already.
  if (ReadWholeFile(BackupPath(), old, error) && old == text) return true;
  if (!ReplaceWholeFile(BackupPath(), text, error)) return false;
  Notice_ = "Some lines of the settings file " + Path_ +
            " could not be read. They are kept as they are, and a copy of the file was saved as " +
            BackupPath() + ".";
  return true;
}

bool SettingsFile::NamesFolder() const {
  struct stat info {};
  return ::stat(Path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SettingsFile::InUseMessage(long otherProcess) const {
  const std::string holder =
      otherProcess > 0 ? " (process " + std::to_string(otherProcess) + ")" : std::string();
  return "The settings file " + Path_ + " is in use by another copy of hpil-server" + holder +
         ". This copy does not start, so that the two do not overwrite each other's settings or "
         "share a port and a tape. To run a second copy, give it a settings file of its own: "
         "hpil-server --settings <file>";
}

std::string SettingsFile::TakeNotice() {
  std::lock_guard<std::mutex> guard(Lock_);
  // Hands over the notice and leaves it empty, so each notice is returned once.
  return std::exchange(Notice_, std::string());
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key,
                                std::int64_t value) {
  return WriteText(section, key, std::to_string(value));
}

std::string DataFilePath(const std::string& dataFolder, const std::string& name) {
  // Empty and absolute names are returned unchanged; "tape.dat" in "/srv/data/" becomes
  // "/srv/data/tape.dat".
  if (name.empty() || name.front() == '/') return name;
  return dataFolder + name;
}

}  // namespace hpil
