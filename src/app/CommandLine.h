// The program's command line: --help, --version, --settings FILE, --port NAME.
// Qt's own window-system options (-platform, -display, ...) pass through to
// the application object untouched.
#pragma once

#include <QStringList>
#include <string>

namespace hpil {

struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion, Fail };
  Action Do = Action::Run;
  std::string SettingsFile;  // --settings, empty when not given
  std::string Port;          // --port: the interface port for this run only
  std::string Error;         // what was wrong, when Do is Fail
  std::string Usage;         // the option list, for --help and after an error
};

// Exit code after an unusable command line.
constexpr int UsageExitCode = 2;

// arguments begin with the program name, as argv does.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace hpil
