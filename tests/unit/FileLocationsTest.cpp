// Where the settings, data files and terminal link go: beside a program in
// its own folder, in the user's folders for an installed copy, or beside a
// settings file named on the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/FileLocations.h"
#include "core/SettingsFile.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  // Checks where FindFileLocations and ChooseFileLocations put the settings file, the data folder
  // and the terminal link, and what PrepareFolders creates on a first start. The fixture points
  // XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a scratch folder through ScopedEnv
  // members, so every user-folder path resolves under Root. Members are initialised in declaration
  // order: Root comes first, MakeRuntime then builds the runtime folder, and SetUp afterwards
  // tightens that folder to 0700. Tests pass the program path and the --settings value directly,
  // and some replace the check of the program's own folder with a lambda.
  ScopedEnv(const char* name, const std::string& value) : Name_(name) {
    if (const char* old = std::getenv(name)) Old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the earlier value, or removes the variable if it was unset, so later tests see the
  // environment as it was.
  ~ScopedEnv() {
    if (Old_) ::setenv(Name_, Old_->c_str(), 1);
    else ::unsetenv(Name_);
  }

 private:
  // Keeps the caller's pointer rather than a copy, so the name must outlive the object; every use
  // here passes a string literal.
  const char* Name_;
  // Empty when the variable was unset at construction, which tells the destructor to unset it.
  std::optional<std::string> Old_;
};

class FileLocationsTest : public ::testing::Test {
 protected:
  // Runs after all members are initialised; the expected paths under config/, data/ and runtime/
  // use the same name, hpil-server.
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("hpil-server"));
    // The prog folder must exist for the real IsOwnProgramFolder check in the table and for the
    // read-only test.
    std::filesystem::create_directories(Root.File("prog"));
    ::chmod(Root.File("runtime").c_str(), 0700);
  }

  // Declared before the ScopedEnv members so it exists when their initialisers call Root.File and
  // MakeRuntime; the members are destroyed in reverse order, so the variables are restored before
  // Root goes.
  test::ScratchFolder Root;
  ScopedEnv Config{"XDG_CONFIG_HOME", Root.File("config")};
  ScopedEnv Data{"XDG_DATA_HOME", Root.File("data")};
  // The initialiser calls MakeRuntime, so the folder already exists when XDG_RUNTIME_DIR is set to
  // it.
  ScopedEnv Runtime{"XDG_RUNTIME_DIR", MakeRuntime()};

 private:
  // Called from the Runtime member's initialiser, before SetUp runs.
  std::string MakeRuntime() {
    std::filesystem::create_directories(Root.File("runtime"));
    return Root.File("runtime");
  }
};

// Each row fixes the program path, the --settings value and the own-folder check, and expects all
// four fields of FileLocations.
TEST_F(FileLocationsTest, RulesByProgramFolderAndSettingsOption) {
  // A relative --settings value resolves against the working folder, so those expectations are
  // built from it with a trailing slash.
  const std::string cwd = std::filesystem::current_path().string() + "/";
  const std::string program = Root.File("prog/hpil-server");
  auto writable = [](const std::string&) { return true; };
  auto readOnly = [](const std::string&) { return false; };
  struct Case {
    const char* What;
    std::string Program, SettingsOption;
    std::function<bool(const std::string&)> OwnFolder;
    std::string Settings, DataFolder, Link;
    bool Beside;
  };
  // Beside the program, the settings take the program's stem while the link appends .pty to the
  // whole name: server.bin gives server.ini and server.bin.pty. A --settings path is normalised,
  // so b/../a/two.ini gives a/two.ini with data folder a/ and link a/two.pty. In every --settings
  // row BesideProgram is false, even with a writable program folder.
  const Case cases[] = {
      {"writable program folder", program, "", writable, Root.File("prog/hpil-server.ini"),
       Root.File("prog/"), Root.File("prog/hpil-server.pty"), true},
      {"the real check on a scratch folder", program, "", IsOwnProgramFolder,
       Root.File("prog/hpil-server.ini"), Root.File("prog/"), Root.File("prog/hpil-server.pty"), true},
      {"program file with an extension", Root.File("prog/server.bin"), "", writable,
       Root.File("prog/server.ini"), Root.File("prog/"), Root.File("prog/server.bin.pty"), true},
      {"read-only program folder", program, "", readOnly, Root.File("config/hpil-server/hpil-server.ini"),
       Root.File("data/hpil-server/"), Root.File("runtime/hpil-server.pty"), false},
      {"installed in /usr/bin, even for root", "/usr/bin/hpil-server", "", IsOwnProgramFolder,
       Root.File("config/hpil-server/hpil-server.ini"), Root.File("data/hpil-server/"),
       Root.File("runtime/hpil-server.pty"), false},
      {"--settings with a writable program folder", program, Root.File("a/one.ini"), writable,
       Root.File("a/one.ini"), Root.File("a/"), Root.File("a/one.pty"), false},
      {"--settings with a read-only program folder", program, Root.File("b/../a/two.ini"), readOnly,
       Root.File("a/two.ini"), Root.File("a/"), Root.File("a/two.pty"), false},
      {"--settings relative to the working folder", program, "sub/three.ini", readOnly,
       cwd + "sub/three.ini", cwd + "sub/", cwd + "sub/three.pty", false},
  };
  for (const Case& c : cases) {
    const FileLocations files = FindFileLocations(c.Program, c.SettingsOption, c.OwnFolder);
    EXPECT_EQ(files.SettingsFile, c.Settings) << c.What;
    EXPECT_EQ(files.DataFolder, c.DataFolder) << c.What;
    EXPECT_EQ(files.PeerLinkPath, c.Link) << c.What;
    EXPECT_EQ(files.BesideProgram, c.Beside) << c.What;
  }
}

// Makes the program folder truly read-only, so the default own-folder check (no third argument)
// must fall back to the user folders.
TEST_F(FileLocationsTest, ReallyReadOnlyProgramFolderUsesTheUserFolders) {
  // Root ignores the mode bits, so the folder would stay writable and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  ::chmod(Root.File("prog").c_str(), 0555);
  const FileLocations files = FindFileLocations(Root.File("prog/hpil-server"), "");
  ::chmod(Root.File("prog").c_str(), 0755);
  EXPECT_FALSE(files.BesideProgram);
  EXPECT_EQ(files.DataFolder, Root.File("data/hpil-server/"));
}

TEST_F(FileLocationsTest, NoRuntimeFolderPutsTheLinkWithTheData) {
  // With an empty runtime folder in UserFolders, the link goes into the data folder:
  // /d/hpil-server/ plus hpil-server.pty.
  const FileLocations files = ChooseFileLocations("/usr/bin/hpil-server", "", false,
                                                  UserFolders{"/c/hpil-server", "/d/hpil-server", ""});
  EXPECT_EQ(files.PeerLinkPath, "/d/hpil-server/hpil-server.pty");
}

// An installed copy on its first start gets a settings file that selects the PTY port and an empty
// TAPE.LIF in the data folder.
TEST_F(FileLocationsTest, FirstStartServesOnAPseudoTerminalWithAnEmptyTape) {
  const FileLocations files = FindFileLocations("/usr/bin/hpil-server", "");
  PrepareFolders(files);
  EXPECT_EQ(Root.Read("config/hpil-server/hpil-server.ini"), "[Interface]\nPort=PTY\n");
  ASSERT_TRUE(std::filesystem::is_regular_file(Root.File("data/hpil-server/TAPE.LIF")));
  EXPECT_EQ(std::filesystem::file_size(Root.File("data/hpil-server/TAPE.LIF")), 0u);

  // A tape with records on it is never replaced, even with the settings gone.
  Root.Write("data/hpil-server/TAPE.LIF", std::string(512, 'x'));
  // Without its settings the next PrepareFolders looks like a first start again, which is when the
  // tape could be overwritten.
  std::filesystem::remove(Root.File("config/hpil-server/hpil-server.ini"));
  PrepareFolders(files);
  EXPECT_EQ(Root.Read("data/hpil-server/TAPE.LIF"), std::string(512, 'x'));
}

// Nothing is created once the named settings file exists, or when the files sit beside the
// program.
TEST_F(FileLocationsTest, NothingMadeOnceSettingsExistOrBesideTheProgram) {
  std::filesystem::create_directories(Root.File("a"));
  // These settings point the tape elsewhere; PrepareFolders must neither rewrite them nor make a
  // tape in a/.
  Root.Write("a/one.ini", "[TapeDevice]\nFileName=/elsewhere/T.LIF\n");
  PrepareFolders(FindFileLocations(Root.File("prog/hpil-server"), Root.File("a/one.ini")));
  EXPECT_FALSE(std::filesystem::exists(Root.File("a/TAPE.LIF")));
  EXPECT_EQ(Root.Read("a/one.ini"), "[TapeDevice]\nFileName=/elsewhere/T.LIF\n");

  // Without --settings and with the writable prog folder, the files go beside the program; nothing
  // is made there or under config/.
  PrepareFolders(FindFileLocations(Root.File("prog/hpil-server"), ""));
  EXPECT_FALSE(std::filesystem::exists(Root.File("prog/TAPE.LIF")));
  EXPECT_FALSE(std::filesystem::exists(Root.File("prog/hpil-server.ini")));
  EXPECT_FALSE(std::filesystem::exists(Root.File("config")));
}

TEST_F(FileLocationsTest, SummaryNamesTheFolders) {
  // HOME points into Root so that FolderSummary can shorten the home prefix to ~.
  ScopedEnv home("HOME", Root.File("home"));
  const FileLocations installed =
      ChooseFileLocations("/usr/bin/hpil-server", "", false,
                          UserFolders{Root.File("home/.config/hpil-server"),
                                      Root.File("home/.local/share/hpil-server"), "/run/user/5"});
  // The summary names the data folder alone, with HOME shown as ~; the table below keeps full
  // paths, the runtime link included.
  EXPECT_EQ(FolderSummary(installed), "files in ~/.local/share/hpil-server/");
  const std::string table = FolderTable(installed);
  EXPECT_NE(table.find(Root.File("home/.local/share/hpil-server/")), std::string::npos);
  EXPECT_NE(table.find("/run/user/5/hpil-server.pty"), std::string::npos);
  // FilesBesideProgram gives the program's own folder, /opt/x/, which lies outside HOME and so
  // keeps its full path.
  EXPECT_EQ(FolderSummary(FilesBesideProgram("/opt/x/hpil-server")), "files in /opt/x/");
}

// DataFilePath joins a relative name to the data folder (/d/ with tapes/B.LIF gives
// /d/tapes/B.LIF), keeps an absolute name as it stands and returns an empty name unchanged.
TEST(DataFilePath, RelativeNamesLiveInTheDataFolder) {
  struct Case { const char* Name; const char* Expected; };
  const Case cases[] = {
      {"TAPE.LIF", "/d/TAPE.LIF"}, {"tapes/B.LIF", "/d/tapes/B.LIF"}, {"/abs/C.LIF", "/abs/C.LIF"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DataFilePath("/d/", c.Name), c.Expected) << c.Name;
}

}  // namespace
}  // namespace hpil
