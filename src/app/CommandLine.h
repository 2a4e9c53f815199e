// The program's command line: --help, --version, --settings FILE, --port NAME,
// and the virtual loop's --tcp-in PORT, --tcp-out HOST:PORT, --tcp-listen ADDRESS.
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
  // The virtual loop for this run only: 0 / empty when not given.
  int TcpInPort = 0;         // --tcp-in
  std::string TcpOutHost;    // --tcp-out, the host without brackets
  int TcpOutPort = 0;
  std::string TcpListen;     // --tcp-listen ("*" for every address)
  std::string Error;         // what was wrong, when Do is Fail
  std::string Usage;         // the option list, for --help and after an error
};

// Exit code after an unusable command line.
constexpr int UsageExitCode = 2;

// arguments begin with the program name, as argv does.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace hpil
