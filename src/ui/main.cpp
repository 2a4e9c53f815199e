// Program entry: the command line, where the files live, then the main
// window, which runs the start-up on creation and the shutdown on
// destruction. SIGTERM and SIGINT close the window as Esc does, from any
// state.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "app/CommandLine.h"
#include "app/FileLocations.h"
#include "app/ProgramPath.h"
#include "core/SettingsFile.h"
#include "host/LockFile.h"
#include "ui/HpilForm.h"

namespace {
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(SignalPipe[1], &byte, 1);
}

// Exit code of a copy that finds its settings file in use by another.
constexpr int SettingsInUseExitCode = 3;

// A message before the main window exists: on the standard error, for a
// start from a terminal, and in a box, for a start from the desktop menu.
void Tell(const std::string& text) {
  std::fprintf(stderr, "hpil-server: %s\n", text.c_str());
  std::fflush(stderr);
  if (hpil::QtHost::SessionEnding()) return;
  QMessageBox::information(nullptr, hpil::QtHost::ApplicationTitle(), QString::fromStdString(text),
                           QMessageBox::Ok);
}

QStringList Arguments(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}
}  // namespace

int main(int argc, char** argv) {
  // The name decides the user's folders; set before they are looked up.
  QCoreApplication::setApplicationName(QStringLiteral("hpil-server"));
  QCoreApplication::setApplicationVersion(QStringLiteral(HPIL_VERSION));

  // Answered before any window exists, so that they need no display.
  const hpil::CommandLine command = hpil::ParseCommandLine(Arguments(argc, argv));
  if (command.Do == hpil::CommandLine::Action::Fail) {
    std::fprintf(stderr, "hpil-server: %s\n\n%s", command.Error.c_str(), command.Usage.c_str());
    return hpil::UsageExitCode;
  }
  if (command.Do == hpil::CommandLine::Action::ShowVersion) {
    std::printf("hpil-server %s\n", HPIL_VERSION);
    return 0;
  }
  const hpil::FileLocations files = hpil::FindFileLocations(hpil::ProgramFile(), command.SettingsFile);
  if (command.Do == hpil::CommandLine::Action::ShowHelp) {
    std::printf("%s\n%s", command.Usage.c_str(), hpil::FolderTable(files).c_str());
    return 0;
  }
  hpil::PrepareFolders(files);

  // Caught before anything can show a box: a SIGTERM during the start-up
  // ends the program too, with the settings written.
  bool caught = false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) == 0) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    caught = sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
  }

  QApplication app(argc, argv);
  // No display name: Qt would add it to every window title, after the
  // main window's own caption, which already names the program. Message
  // boxes carry the application title themselves (QtHost).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.hpilserver.HpilServer"));
  // The installed theme icon; the one compiled in for a copy that is not installed.
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("hpil-server"), QIcon(QStringLiteral(":/icons/hpil-server-48.png"))));

  hpil::THpilForm* form = nullptr;
  if (caught) {
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&form] {
      char byte;
      [[maybe_unused]] auto got = ::read(SignalPipe[0], &byte, 1);
      hpil::QtHost::EndSession();  // open boxes close, no new one waits for an answer
      if (form) form->close();
    });
  }

  // The settings file first, before anything else happens: a folder in its
  // place is said at once (in the words of a failed write), and a file that
  // another copy holds ends this copy before it opens a port or a tape.
  const hpil::SettingsFile settings(files.SettingsFile);
  std::unique_ptr<hpil::LockFile> lock;  // held until the shutdown has written the file
  if (settings.NamesFolder()) {
    Tell(settings.WriteErrorMessage());
  } else {
    lock = std::make_unique<hpil::LockFile>(settings.LockPath());
    if (lock->Result() == hpil::LockFile::Outcome::HeldByOther) {
      Tell(settings.InUseMessage(lock->OtherProcess()));
      return SettingsInUseExitCode;
    }
  }
  if (hpil::QtHost::SessionEnding()) return 0;  // ended while the message was up

  hpil::TcpLoopOverride tcp;
  if (command.TcpInPort != 0) tcp.InPort = command.TcpInPort;
  if (!command.TcpOutHost.empty()) {
    tcp.OutHost = command.TcpOutHost;
    tcp.OutPort = command.TcpOutPort;
  }
  if (!command.TcpListen.empty()) tcp.InAddress = command.TcpListen;
  form = new hpil::THpilForm(files, command.Port, nullptr, {}, tcp);
  int code = 0;
  if (!hpil::QtHost::SessionEnding()) {  // not ended during the start-up
    form->show();
    code = app.exec();
  }
  hpil::THpilForm* ending = std::exchange(form, nullptr);
  delete ending;  // runs the shutdown
  return code;
}
