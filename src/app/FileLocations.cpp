/*
 * Decides where the settings file, the data folder and the pseudo-terminal link live, and makes
 * them ready. A settings file named on the command line puts all three in that file's folder.
 * Otherwise they go beside the program when its folder passes the test FindFileLocations is given;
 * if it does not, they go in the user's config, data and runtime folders from QStandardPaths.
 * PrepareFolders then creates the folders and, on a first start, a default settings file and an
 * empty tape. The summary and table functions only format the chosen paths.
 */
#include "app/FileLocations.h"

#include <fcntl.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>

#include "app/ProgramPath.h"
#include "core/SettingsFile.h"

namespace hpil {

namespace fs = std::filesystem;

namespace {

// Appending a name needs the slash; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

// Where root can write, yet no program keeps its files.
bool IsSystemProgramFolder(const std::string& folder) {
  static const char* const system[] = {"/bin", "/sbin", "/usr/bin", "/usr/sbin",
                                       "/usr/local/bin", "/usr/local/sbin", "/usr/games"};
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(folder, error);
  // weakly_canonical follows symlinks, so a link to /usr/bin still matches. On error the text is
  // only normalized. The trailing slash is dropped except on "/" itself.
  const std::string name = (error ? fs::path(folder) : canonical).lexically_normal().string();
  const std::string trimmed = name.size() > 1 && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  for (const char* entry : system)
    if (trimmed == entry) return true;
  return false;
}

std::string ShortPath(const std::string& path) {
  const char* home = std::getenv("HOME");
  // With HOME "/" every absolute path would shorten, so it is left alone. Example: HOME=/home/u
  // turns "/home/u/data/" into "~/data/". "/home/u2/x" does not match, because the prefix ends in
  // a slash.
  if (home == nullptr || *home == '\0' || std::string(home) == "/") return path;
  const std::string prefix = WithSlash(home);
  if (path.rfind(prefix, 0) == 0) return "~/" + path.substr(prefix.size());
  return path;
}

}  // namespace

FileLocations ChooseFileLocations(const std::string& programFile, const std::string& settingsOption,
                                  bool programFolderWritable, const UserFolders& user) {
  FileLocations files;
  if (!settingsOption.empty()) {
    // The named file's folder holds its data files and its link.
    const fs::path settings = fs::absolute(settingsOption).lexically_normal();
    files.SettingsFile = settings.string();
    files.DataFolder = WithSlash(settings.parent_path().string());
    files.PeerLinkPath = files.DataFolder + StemOf(files.SettingsFile) + ".pty";
    files.BesideProgram = false;
    return files;
  }
  // The program folder is also chosen when any user folder is unknown, even if that folder is not
  // writable. This is the only branch that leaves BesideProgram as initialized.
  if (programFolderWritable || user.Config.empty() || user.Data.empty()) {
    files.SettingsFile = SettingsFile::PathForProgram(programFile);
    files.DataFolder = ProgramFolder(programFile);
    files.PeerLinkPath = files.DataFolder + ProgramBaseName(programFile) + ".pty";
    return files;
  }
  files.SettingsFile = WithSlash(user.Config) + "hpil-server.ini";
  files.DataFolder = WithSlash(user.Data);
  // QStandardPaths may report no runtime folder; the link then goes in the data folder.
  files.PeerLinkPath = WithSlash(user.Runtime.empty() ? user.Data : user.Runtime) + "hpil-server.pty";
  files.BesideProgram = false;
  return files;
}

FileLocations FilesBesideProgram(const std::string& programFile) {
  return ChooseFileLocations(programFile, std::string(), true, UserFolders{});
}

UserFolders StandardUserFolders() {
  auto folder = [](QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdString();
  };
  return UserFolders{folder(QStandardPaths::AppConfigLocation), folder(QStandardPaths::AppDataLocation),
                     folder(QStandardPaths::RuntimeLocation)};
}

bool IsOwnProgramFolder(const std::string& folder) {
  return ::access(folder.c_str(), W_OK) == 0 && !IsSystemProgramFolder(folder);
}

FileLocations FindFileLocations(const std::string& programFile, const std::string& settingsOption,
                                const std::function<bool(const std::string&)>& ownFolder) {
  // With a settings file named, the folder test is never run.
  if (!settingsOption.empty()) return ChooseFileLocations(programFile, settingsOption, true, UserFolders{});
  if (ownFolder(ProgramFolder(programFile))) return FilesBesideProgram(programFile);
  return ChooseFileLocations(programFile, settingsOption, false, StandardUserFolders());
}

namespace {
// Creates a file that does not exist yet; one that appeared meanwhile is left as it is.
void CreateNewFile(const std::string& path, const std::string& contents) {
  // O_EXCL makes the open fail when the file exists, so a file made after the exists check is not
  // overwritten. Failures and short writes are ignored.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, contents.data(), contents.size());
  ::close(fd);
}
}  // namespace

void PrepareFolders(const FileLocations& files) {
  // Nothing is created beside the program.
  if (files.BesideProgram) return;
  std::error_code ignored;
  fs::create_directories(fs::path(files.SettingsFile).parent_path(), ignored);
  fs::create_directories(files.DataFolder, ignored);
  // The defaults are written only when no settings file exists yet.
  if (fs::exists(files.SettingsFile, ignored)) return;
  // A first start serves on a pseudo-terminal, whose path the status bar
  // shows, with a blank tape to format.
  CreateNewFile(files.SettingsFile, "[Interface]\nPort=PTY\n");
  CreateNewFile(files.DataFolder + "TAPE.LIF", std::string());
}

std::string FolderSummary(const FileLocations& files) { return "files in " + ShortPath(files.DataFolder); }

std::string FolderTable(const FileLocations& files) {
  return "Files in use:\n"
         "  settings file     " + files.SettingsFile + "\n"
         "  data files        " + files.DataFolder + "\n"
         "  terminal link     " + files.PeerLinkPath + "\n";
}

}  // namespace hpil
