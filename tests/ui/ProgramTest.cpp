// The program as a user starts it: its command line, and two copies with
// their own settings files serving two emulators at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <filesystem>
#include <thread>

#include "core/SettingsFile.h"
#include "support/LinkHarness.h"
#include "support/SavedKeys.h"
#include "support/TestController.h"
#include "ui/StatusPartsBar.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;

struct Finished {
  int ExitCode = -1;
  std::string Out, Err;
};

Finished RunProgram(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(HPIL_SERVER_BINARY), args);
  Finished result;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Out = process.readAllStandardOutput().toStdString();
  result.Err = process.readAllStandardError().toStdString();
  return result;
}

TEST(Program, CommandLineAnswersWithoutStarting) {
  test::ScratchFolder folder;
  const Finished version = RunProgram({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("hpil-server ", 0), 0u) << version.Out;

  const Finished help = RunProgram({"--help", "--settings", QString::fromStdString(folder.File("x.ini"))});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("--settings <file>"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("settings file     " + folder.File("x.ini")), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("data files        " + folder.Path()), std::string::npos) << help.Out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("x.ini")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("TAPE.LIF")));

  for (const QStringList& wrong : {QStringList{"--bogus"}, QStringList{"--port"}, QStringList{"TAPE.LIF"}}) {
    const Finished refused = RunProgram(wrong);
    EXPECT_EQ(refused.ExitCode, 2) << wrong.join(' ').toStdString();
    EXPECT_TRUE(refused.Out.empty());
    EXPECT_NE(refused.Err.find("Usage: hpil-server [options]"), std::string::npos) << refused.Err;
  }
}

// A server started with its own settings file, stopped by SIGTERM. With
// captureErrors, what it says on the standard error is kept for the test.
class Server {
 public:
  explicit Server(const QStringList& args, bool captureErrors = false) {
    process_.setProcessChannelMode(captureErrors ? QProcess::ForwardedOutputChannel
                                                 : QProcess::ForwardedChannels);
    process_.setReadChannel(QProcess::StandardError);
    process_.start(QStringLiteral(HPIL_SERVER_BINARY), args);
  }
  qint64 Pid() const { return process_.processId(); }
  // Waits until the standard error holds text, or the deadline passes;
  // returns all it said so far.
  std::string WaitForError(const std::string& text, int milliseconds = 20000) {
    test::WaitFor([&] {
      process_.waitForReadyRead(50);
      errors_ += process_.readAllStandardError().toStdString();
      return errors_.find(text) != std::string::npos;
    }, milliseconds);
    return errors_;
  }
  ~Server() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  // Exit code after SIGTERM, -1 when it did not end cleanly.
  int Stop() {
    process_.terminate();
    if (!process_.waitForFinished(20000) || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
  }

 private:
  QProcess process_;
  std::string errors_;
};

TEST(Program, TwoServersWithTheirOwnSettingsAnswerAtOnce) {
  test::ScratchFolder root;
  // One has its settings and is given a port for this run; the other starts
  // afresh in a folder that does not exist yet.
  std::filesystem::create_directories(root.File("one"));
  root.Write("one/one.ini", "[Interface]\nPort=COM7\nIdle=0\n");
  root.Write("one/TAPE.LIF", "");
  Server first({"--settings", QString::fromStdString(root.File("one/one.ini")), "--port", "PTY"});
  Server second({"--settings", QString::fromStdString(root.File("two/new/two.ini"))});

  const std::string links[2] = {root.File("one/one.pty"), root.File("two/new/two.pty")};
  for (const std::string& link : links)
    ASSERT_TRUE(test::WaitFor([&] { return ::access(link.c_str(), F_OK) == 0; }, 20000)) << link;
  EXPECT_EQ(std::filesystem::file_size(root.File("two/new/TAPE.LIF")), 0u);

  std::vector<Frame> answers[2];
  bool allAnswered[2] = {true, true};
  std::thread emulators[2];
  for (int i = 0; i < 2; ++i) {
    emulators[i] = std::thread([&, i] {
      test::TestController ctl(links[i]);
      for (int n = 0; n < 50 && allAnswered[i]; ++n) {
        const std::vector<Frame> got = ctl.Transact(SDI);
        allAnswered[i] = got == test::TextFrames("NONE\r\n", ETO);
        if (!allAnswered[i]) answers[i] = got;
      }
    });
  }
  for (std::thread& emulator : emulators) emulator.join();
  EXPECT_TRUE(allAnswered[0]) << answers[0].size();
  EXPECT_TRUE(allAnswered[1]) << answers[1].size();

  EXPECT_EQ(first.Stop(), 0);
  EXPECT_EQ(second.Stop(), 0);
  SettingsFile one(root.File("one/one.ini"));
  SettingsFile two(root.File("two/new/two.ini"));
  EXPECT_EQ(one.ReadText("Interface", "Port", ""), "COM7");  // the run's port is not saved
  EXPECT_EQ(one.ReadText("TapeDevice", "FileName", ""), root.File("one/TAPE.LIF"));
  EXPECT_EQ(two.ReadText("Interface", "Port", ""), "PTY");
  EXPECT_EQ(two.ReadText("TapeDevice", "FileName", ""), root.File("two/new/TAPE.LIF"));
  for (const std::string& link : links) EXPECT_NE(::access(link.c_str(), F_OK), 0) << link;
}

std::string LinkTarget(const std::string& link) {
  std::error_code error;
  return std::filesystem::read_symlink(link, error).string();
}

// Two launches from the desktop menu: the second finds the settings file in
// use, says so (naming the first copy's process and --settings), starts no
// loop and writes nothing; the first keeps serving and saves every key.
TEST(Program, ASecondServerOnTheSameSettingsFileSaysSoAndEnds) {
  test::ScratchFolder root;
  root.Write("one.ini", "[Interface]\nPort=PTY\n");
  root.Write("TAPE.LIF", "");
  const QStringList args{"--settings", QString::fromStdString(root.File("one.ini"))};
  Server first(args);
  const std::string link = root.File("one.pty");
  ASSERT_TRUE(test::WaitFor([&] { return ::access(link.c_str(), F_OK) == 0; }, 20000));
  const std::string line = LinkTarget(link);
  const std::string before = root.Read("one.ini");

  Server second(args, /*captureErrors=*/true);
  const std::string said = second.WaitForError("--settings");
  EXPECT_NE(said.find("The settings file " + root.File("one.ini") +
                      " is in use by another copy of hpil-server (process " + std::to_string(first.Pid()) +
                      ")"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("hpil-server --settings <file>"), std::string::npos) << said;
  {
    test::TestController ctl(link);
    EXPECT_EQ(ctl.Transact(SDI), test::TextFrames("NONE\r\n", ETO)) << "the first serves on";
  }
  EXPECT_EQ(second.Stop(), 3);  // its message closed; it never started
  EXPECT_EQ(LinkTarget(link), line);
  EXPECT_EQ(root.Read("one.ini"), before) << "the second copy wrote nothing";

  EXPECT_EQ(first.Stop(), 0);
  SettingsFile settings(root.File("one.ini"));
  EXPECT_EQ(test::MissingSavedKeys(settings), std::vector<std::string>{});
  // The lock file stays for the next start; the settings file was never it.
  EXPECT_TRUE(std::filesystem::exists(root.File("one.ini.lock")));
}

// A settings path that names a folder can never be written: said at once,
// in the words of a failed write, before a line or a file is made.
TEST(Program, ASettingsPathThatIsAFolderIsToldAtTheStart) {
  test::ScratchFolder root;
  std::filesystem::create_directories(root.File("hp41"));
  Server server({"--settings", QString::fromStdString(root.File("hp41")), "--port", "PTY"},
                /*captureErrors=*/true);
  const std::string said = server.WaitForError("Unable to write to");
  EXPECT_NE(said.find("Unable to write to " + root.File("hp41") + "\n"), std::string::npos) << said;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"hp41"}) << "nothing made before the message";
  EXPECT_EQ(server.Stop(), 0);
}

// An installed copy's window: files in the user's folders, which the status
// bar names, and the run's port not written back.
TEST(Program, WindowOfAnInstalledCopyUsesTheUserFolders) {
  test::ScratchFolder root;
  const FileLocations files = ChooseFileLocations(
      "/usr/bin/hpil-server", "", false,
      UserFolders{root.File("config/hpil-server"), root.File("data/hpil-server"), root.File("run")});
  std::filesystem::create_directories(root.File("run"));
  PrepareFolders(files);
  SettingsFile settings(files.SettingsFile);
  settings.WriteText("Interface", "Port", "COM7");
  {
    THpilForm form(files, "PTY");
    EXPECT_EQ(form.TheLink().InterfacePort(), "PTY");
    EXPECT_NE(form.StatusText().toStdString().find("files in " + root.File("data/hpil-server/")),
              std::string::npos)
        << form.StatusText().toStdString();
    EXPECT_NE(form.StatusText().toStdString().find(form.TheLink().PeerPath()), std::string::npos);
    const QLabel* status = form.StatusBarParts()->Label(QString::fromLatin1(THpilForm::FolderPart));
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->toolTip().toStdString().find(root.File("run/hpil-server.pty")), std::string::npos);
    EXPECT_EQ(::access(root.File("run/hpil-server.pty").c_str(), F_OK), 0);
  }
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "COM7");
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), root.File("data/hpil-server/TAPE.LIF"));
}

}  // namespace
}  // namespace hpil
