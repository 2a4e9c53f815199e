// Program entry: the main window runs the start-up on creation and the
// shutdown on destruction. SIGTERM and SIGINT close the window as Esc does.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("hpil-server"));
  QApplication::setApplicationDisplayName(QStringLiteral("HP-IL for Kestrix"));

  auto* form = new hpil::THpilForm(hpil::ProgramFile());

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) == 0) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, form);
    QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
      char byte;
      [[maybe_unused]] auto got = ::read(SignalPipe[0], &byte, 1);
      form->close();
    });
  }

  form->show();
  const int code = app.exec();
  delete form;  // runs the shutdown
  return code;
}
