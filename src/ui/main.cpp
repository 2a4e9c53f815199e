// Program entry: the main window runs the start-up on creation and the
// shutdown on destruction. SIGTERM and SIGINT close the window as Esc does,
// from any state.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "core/ProgramPath.h"
#include "ui/HpilForm.h"

namespace {
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(SignalPipe[1], &byte, 1);
}
}  // namespace

int main(int argc, char** argv) {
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
  QApplication::setApplicationName(QStringLiteral("hpil-server"));
  QApplication::setApplicationDisplayName(QStringLiteral("HP-IL for Kestrix"));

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

  form = new hpil::THpilForm(hpil::ProgramFile());
  int code = 0;
  if (!hpil::QtHost::SessionEnding()) {  // not ended during the start-up
    form->show();
    code = app.exec();
  }
  hpil::THpilForm* ending = std::exchange(form, nullptr);
  delete ending;  // runs the shutdown
  return code;
}
