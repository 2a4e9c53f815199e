/*
 * Turns the program's arguments into a CommandLine record that says whether to run, show help,
 * show the version or fail, and why. ParseCommandLine registers the settings and port options,
 * plus QApplication's own options as hidden ones, so that a window-system option does not make the
 * parse fail. The usage text is built before parsing, so every result carries it, failures
 * included. Help is chosen over version, and an empty value for a given option is refused only
 * while the action is still Run.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace hpil {

namespace {

// Each option is added only so that the parser accepts it; its value is never read here.
void AddQtOptions(QCommandLineParser& parser) {
  // Options that QApplication takes itself; accepted here, hidden from --help.
  static const char* const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "display", "qwindowgeometry", "qwindowtitle", "qwindowicon",
                                          "style", "stylesheet", "session", "name"};
  static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  for (const char* name : withValue) {
    // The value name makes the parser take the next argument as the option's value, so "-platform
    // offscreen" does not leave "offscreen" as a positional argument to be refused below.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : flags) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

std::string UsageText(const QCommandLineParser& parser) {
  // The parser names the program by its full path, or not at all before the
  // application object exists; the usage line names it as it is typed.
  QString text = parser.helpText();
  // Everything from the first newline on is kept; with no newline the usage is the fixed line
  // alone.
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  text = QStringLiteral("Usage: hpil-server [options]") + (end < 0 ? QString() : text.mid(end));
  return text.toStdString();
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // With this mode, "-platform" is read as the long option "platform" rather than as the
  // single-letter flags p, l, a and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral(
      "Plays a chain of HP-IL devices for a calculator emulator on a serial line or pseudo-terminal."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption settings(
      QStringLiteral("settings"),
      QStringLiteral("Use this settings file; the data files and the terminal link go in its folder."),
      QStringLiteral("file"));
  const QCommandLineOption port(
      QStringLiteral("port"),
      QStringLiteral("Interface port for this run (COM1..COM9, a device path or PTY); not saved."),
      QStringLiteral("name"));
  parser.addOption(settings);
  parser.addOption(port);
  AddQtOptions(parser);

  CommandLine result;
  result.Usage = UsageText(parser);
  if (!parser.parse(arguments)) {
    result.Do = CommandLine::Action::Fail;
    result.Error = parser.errorText().toStdString();
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.Do = CommandLine::Action::Fail;
    result.Error = "Unexpected argument '" + parser.positionalArguments().first().toStdString() + "'.";
    return result;
  }
  // Help is tested before version, so asking for both shows help.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    result.Do = CommandLine::Action::ShowHelp;
  } else if (parser.isSet(version)) {
    result.Do = CommandLine::Action::ShowVersion;
  }
  result.SettingsFile = parser.value(settings).toStdString();
  result.Port = parser.value(port).toStdString();
  // "--settings=" yields an empty value. It is refused only on the Run path, so --help with an
  // empty --settings still shows help.
  if (result.Do == CommandLine::Action::Run && parser.isSet(settings) && result.SettingsFile.empty()) {
    result.Do = CommandLine::Action::Fail;
    result.Error = "The settings file name is empty.";
  } else if (result.Do == CommandLine::Action::Run && parser.isSet(port) && result.Port.empty()) {
    result.Do = CommandLine::Action::Fail;
    result.Error = "The port name is empty.";
  }
  return result;
}

}  // namespace hpil
