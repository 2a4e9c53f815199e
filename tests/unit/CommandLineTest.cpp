// The command line: what each form asks for, and what is refused.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace hpil {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, Cases) {
  struct Case {
    QStringList Args;
    Action Do;
    std::string Settings, Port, Error;
  };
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
    const QStringList args = QStringList{"/usr/bin/hpil-server"} + c.Args;
    const CommandLine line = ParseCommandLine(args);
    const std::string what = args.join(' ').toStdString();
    EXPECT_EQ(line.Do, c.Do) << what;
    EXPECT_EQ(line.Error, c.Error) << what;
    if (c.Do != Action::Fail) {
      EXPECT_EQ(line.SettingsFile, c.Settings) << what;
      EXPECT_EQ(line.Port, c.Port) << what;
    }
  }
}

TEST(CommandLine, VirtualLoopValues) {
  struct Case {
    QStringList Args;
    std::string Error;  // empty: accepted
    int InPort;
    std::string OutHost;
    int OutPort;
    std::string Listen;
  };
  const Case cases[] = {
      {{"--port", "TCP", "--tcp-in", "61001", "--tcp-out", "box:61000"}, "", 61001, "box", 61000, ""},
      {{"--tcp-out", "[::1]:60000", "--tcp-listen", "*"}, "", 0, "::1", 60000, "*"},
      {{"--tcp-listen", "[::]"}, "", 0, "", 0, "::"},
      {{"--tcp-in", "0"}, "--tcp-in wants a port number from 1 to 65535, not '0'.", 0, "", 0, ""},
      {{"--tcp-in", "http"}, "--tcp-in wants a port number from 1 to 65535, not 'http'.", 0, "", 0, ""},
      {{"--tcp-out", "::1:60000"}, "--tcp-out wants host:port or [IPv6 address]:port, not '::1:60000'.", 0, "", 0, ""},
      {{"--tcp-out", "box"}, "--tcp-out wants host:port or [IPv6 address]:port, not 'box'.", 0, "", 0, ""},
      {{"--tcp-listen", ""}, "The listening address is empty.", 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    const QStringList args = QStringList{"hpil-server"} + c.Args;
    const CommandLine line = ParseCommandLine(args);
    const std::string what = args.join(' ').toStdString();
    EXPECT_EQ(line.Error, c.Error) << what;
    EXPECT_EQ(line.Do, c.Error.empty() ? Action::Run : Action::Fail) << what;
    if (!c.Error.empty()) continue;
    EXPECT_EQ(line.TcpInPort, c.InPort) << what;
    EXPECT_EQ(line.TcpOutHost, c.OutHost) << what;
    EXPECT_EQ(line.TcpOutPort, c.OutPort) << what;
    EXPECT_EQ(line.TcpListen, c.Listen) << what;
  }
}

TEST(CommandLine, UsageNamesTheProgramAndItsOptionsButNotQtOnes) {
  const std::string usage = ParseCommandLine({"/some/where/hpil-server", "--bogus"}).Usage;
  EXPECT_EQ(usage.rfind("Usage: hpil-server [options]\n", 0), 0u) << usage;
  for (const char* option : {"--help", "--version", "--settings <file>", "--port <name>", "--tcp-in <port>",
                             "--tcp-out <host:port>", "--tcp-listen <address>"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.find("platform"), std::string::npos);
}

}  // namespace
}  // namespace hpil
