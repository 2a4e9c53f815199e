// The INI settings file beside the program. Every read and write goes to the
// file itself (as the classic INI functions do), so two writers in the same
// program never overwrite each other's keys. Names match without regard to case.
//
// The file is the user's: a write changes one line and keeps the rest as it
// was, lines the reader cannot make sense of included, and replaces the file
// only when the whole new text reached the disk. Before the first rewrite of
// a file that holds such lines, a copy goes beside it (".bak"), and the user
// is told once (TakeNotice).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace hpil {

class SettingsFile {
 public:
  explicit SettingsFile(std::string path);

  const std::string& Path() const { return Path_; }

  // Missing key: the default. A value is at most 2047 characters.
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& defaultValue) const;
  // Decimal, or hexadecimal "0x..." when longer than two characters;
  // anything else gives the default.
  std::int32_t ReadInteger(const std::string& section, const std::string& key,
                           std::int32_t defaultValue) const;

  // False when the file cannot be written (the file is then as it was).
  bool WriteText(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, std::int64_t value);

  // The message shown when a write fails.
  std::string WriteErrorMessage() const { return "Unable to write to " + Path_; }
  // The path names a folder: no write can succeed, which the start says at once.
  bool NamesFolder() const;

  // One copy of the program per settings file: the copy that runs holds an
  // advisory lock on this file beside it for its whole life.
  std::string LockPath() const { return Path_ + ".lock"; }
  // What a second copy says before it ends; otherProcess 0 when unknown.
  std::string InUseMessage(long otherProcess) const;

  // What the user should be told about the file (the copy of unreadable
  // content), once; empty when there is nothing (more) to tell.
  std::string TakeNotice();
  std::string BackupPath() const { return Path_ + ".bak"; }

  // Path of the settings file for a program file: the extension replaced by
  // ".ini", or appended where there is none.
  static std::string PathForProgram(const std::string& programFile);

  static bool ParseInteger(const std::string& text, std::int32_t& value);

 private:
  // Copies the file's present text to BackupPath() unless an equal copy is
  // there already. False when the copy cannot be made.
  bool KeepBackup(const std::string& text);

  std::string Path_;
  mutable std::mutex Lock_;
  bool BackupChecked_ = false;
  std::string Notice_;
};

// A file name from the settings: a relative one is taken in the data folder
// (which ends in '/').
std::string DataFilePath(const std::string& dataFolder, const std::string& name);

}  // namespace hpil
