// Where the settings file, the data files and the pseudo-terminal link live.
// A copy in a folder that the user can write keeps everything beside the
// program; an installed copy uses the user's configuration, data and runtime
// folders; a settings file named on the command line brings its own folder.
#pragma once

#include <functional>
#include <string>

namespace hpil {

struct FileLocations {
  std::string SettingsFile;  // full path of the INI file
  std::string DataFolder;    // ends in '/': default data files and names given without a folder
  std::string PeerLinkPath;  // the link to the pseudo-terminal that the emulator opens
  bool BesideProgram = true;  // everything in the program folder, as a copy in its own folder
};

// The user's own folders, without a trailing '/'.
struct UserFolders {
  std::string Config;
  std::string Data;
  std::string Runtime;
};

// The decision: programFile is the executable's full path; settingsOption
// the --settings value (empty when not given).
FileLocations ChooseFileLocations(const std::string& programFile, const std::string& settingsOption,
                                  bool programFolderWritable, const UserFolders& user);

// Everything beside the program, as a copy in its own folder runs.
FileLocations FilesBesideProgram(const std::string& programFile);

// The user's folders from QStandardPaths (AppConfigLocation, AppDataLocation,
// RuntimeLocation), under the application name in use.
UserFolders StandardUserFolders();

// True when the folder can hold the program's files: the user may write it
// and it is not one of the system's program folders (which root may write).
bool IsOwnProgramFolder(const std::string& folder);

// The decision with the real inputs.
FileLocations FindFileLocations(const std::string& programFile, const std::string& settingsOption,
                                const std::function<bool(const std::string&)>& ownFolder = IsOwnProgramFolder);

// Unless everything is beside the program: creates the settings and data
// folders, and on a first start (no settings file yet) a settings file that
// serves on a pseudo-terminal and an empty tape image to format. Never
// touches an existing file.
void PrepareFolders(const FileLocations& files);

// A few words for the status bar: the data folder, the home folder shown as "~".
std::string FolderSummary(const FileLocations& files);
// A few lines for --help.
std::string FolderTable(const FileLocations& files);

}  // namespace hpil
