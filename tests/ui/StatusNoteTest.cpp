// The status bar tells what the interface port is doing: a speed it refused,
// waiting for a port that went away, and the end of the wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "support/LinkHarness.h"
#include "support/PseudoTerminal.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

bool WaitProcessing(const std::function<bool()>& condition) {
  return test::WaitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
  });
}

TEST(StatusNote, SaysWhatTheInterfacePortIsDoing) {
  test::ScratchFolder folder;
  auto line = std::make_unique<test::PseudoTerminal>();
  const std::string port = line->SlavePath();
  folder.Write("hpil-server.ini", "[Interface]\nPort=" + port + "\nBaud=128000\n");
  folder.Write("TAPE.LIF", "");
  THpilForm form(folder.File("hpil-server"));
  const QString refused =
      QString::fromStdString(port + ": 128000 baud is not supported; the line keeps its speed");
  EXPECT_TRUE(form.StatusText().contains(refused)) << form.StatusText().toStdString();

  line.reset();  // unplugged
  const QString waiting = QString::fromStdString("Waiting for " + port + " to come back");
  EXPECT_TRUE(WaitProcessing([&] { return form.StatusText().contains(waiting); }))
      << form.StatusText().toStdString();
  EXPECT_FALSE(form.StatusText().contains(refused)) << "one note for the port at a time";
}

}  // namespace
}  // namespace hpil
