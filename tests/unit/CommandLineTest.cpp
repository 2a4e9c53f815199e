// The command line: what each form asks for, and what is refused.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace hpil {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, Cases) {
  // Args follow the program path; Settings, Port and Error are the values the parse must give.
  struct Case {
    QStringList Args;
    Action Do;
    std::string Settings, Port, Error;
  };
  // Settings given with --help are still kept, and -platform with its value is passed over; an
  // empty port value is refused.
  const Case cases[] = {
      {{}, Action::Run, "", "", ""},
      {{"--help"}, Action::ShowHelp, "", "", ""},
      {{"-h"}, Action::ShowHelp, "", "", ""},
      {{"--version"}, Action::ShowVersion, "", "", ""},
      {{"--settings", "/x/a.ini", "--port", "PTY"}, Action::Run, "/x/a.ini", "PTY", ""},
      {{"--settings=b.ini", "--port=/dev/ttyUSB0"}, Action::Run, "b.ini", "/dev/ttyUSB0", ""},
      {{"--help", "--settings", "/x/a.ini"}, Action::ShowHelp, "/x/a.ini", "", ""},
      {{"-platform", "offscreen", "--port", "COM3"}, Action::Run, "", "COM3", ""},
      {{"--bogus"}, Action::Fail, "", "", "Unknown option 'bogus'."},
      {{"-x"}, Action::Fail, "", "", "Unknown option 'x'."},
      {{"--settings"}, Action::Fail, "", "", "Missing value after '--settings'."},
      {{"--port", ""}, Action::Fail, "", "", "The port name is empty."},
      {{"TAPE.LIF"}, Action::Fail, "", "", "Unexpected argument 'TAPE.LIF'."},
  };
  for (const Case& c : cases) {
    // The program path is put in front as the first argument, as on a real command line.
    const QStringList args = QStringList{"/usr/bin/hpil-server"} + c.Args;
    const CommandLine line = ParseCommandLine(args);
    const std::string what = args.join(' ').toStdString();
    EXPECT_EQ(line.Do, c.Do) << what;
    EXPECT_EQ(line.Error, c.Error) << what;
    // Settings and port are checked only when the parse succeeds.
    if (c.Do != Action::Fail) {
      EXPECT_EQ(line.SettingsFile, c.Settings) << what;
      EXPECT_EQ(line.Port, c.Port) << what;
    }
  }
}

TEST(CommandLine, UsageNamesTheProgramAndItsOptionsButNotQtOnes) {
  // Usage comes with a failed parse too, and it must start with the program's base name rather
  // than its full path.
  const std::string usage = ParseCommandLine({"/some/where/hpil-server", "--bogus"}).Usage;
  EXPECT_EQ(usage.rfind("Usage: hpil-server [options]\n", 0), 0u) << usage;
  for (const char* option : {"--help", "--version", "--settings <file>", "--port <name>"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The Qt -platform option is accepted but never shown in the usage text.
  EXPECT_EQ(usage.find("platform"), std::string::npos);
}

}  // namespace
}  // namespace hpil
