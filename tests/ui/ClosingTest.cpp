// Ending the program from any state: during a restart, with the loop's
// dialogs open, during the start-up's message box; by the close box or SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/SettingsFile.h"
#include "ui/QtHost.h"
#include "support/LinkHarness.h"
#include "support/ProgramFolderTest.h"
#include "support/PseudoTerminal.h"
#include "support/TestController.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;

// A hang must fail the test, not stall the run: aborts unless disarmed in time.
class Watchdog {
 public:
  explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(30))
      : Thread_([this, what, limit] {
          std::unique_lock<std::mutex> guard(Lock_);
          if (!Done_.wait_for(guard, limit, [this] { return Disarmed_; })) {
            std::fprintf(stderr, "hang: %s\n", what);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(Lock_);
      Disarmed_ = true;
    }
    Done_.notify_all();
    Thread_.join();
  }

 private:
  std::mutex Lock_;
  std::condition_variable Done_;
  bool Disarmed_ = false;
  std::thread Thread_;
};

// Calls check every few milliseconds on the window thread until it returns true.
void Poll(QObject* owner, std::function<bool()> check) {
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, check = std::move(check)] {
    if (check()) timer->deleteLater();
  });
  timer->start(2);
}

class Closing : public test::ProgramFolderTest {
 protected:
  // The shutdown has written the window's place.
  bool SettingsSaved() const {
    SettingsFile settings(Folder.File("hpil-server.ini"));
    return settings.ReadText("Interface", "Left", "<missing>") != "<missing>";
  }
};

// Once the application has been told to quit, every local event loop
// returns at once; the wait for the loop thread must still serve its calls.
TEST_F(Closing, WaitServesTheLoopThreadAfterQuit) {
  Watchdog watchdog("wait after quit");
  QtHost host;
  std::atomic<bool> done{false};
  bool doneWhenWaitEnded = false;
  QTimer::singleShot(0, [&] {
    QCoreApplication::quit();  // as the close box does
    std::thread loop([&] {
      for (int i = 0; i < 3; ++i) host.RunOnWindowThread([] {});
      done = true;
    });
    host.WaitProcessingEvents([&] { return done.load(); });
    doneWhenWaitEnded = done;
    while (!done) QCoreApplication::processEvents();  // lets a failed wait end cleanly
    loop.join();
  });
  QApplication::exec();
  EXPECT_TRUE(doneWhenWaitEnded);
}

// Restart while the driver is held by a stalled parallel port, then the
// close box: the driver's next call into the window thread must not leave
// the shutdown waiting on it for ever.
TEST_F(Closing, CloseDuringARestartWithTheDriverStalled) {
  test::PseudoTerminal printer;
  // Output stopped on the printer's line: the parallel port's writes stall.
  const int stopper = ::open(printer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(stopper, 0);
  ASSERT_EQ(::tcflow(stopper, TCOOFF), 0);
  WriteSettings("[Interface]\nPort=PTY\n[ParallelDevice]\nPort=" + printer.SlavePath() + "\n");
  Watchdog watchdog("close during restart");
  auto* form = new THpilForm(ProgramFile());
  form->show();
  std::atomic<bool> offered{false};
  form->HostServices().SetMonitorSink([&](Frame frame) {
    if (frame == 0x041) offered = true;
  });
  form->Loop().SetMonitorEnabled(true);
  test::TestController ctl(form->TheLink().PeerPath());
  ctl.Send(LAD + 3);  // the parallel port
  ctl.Send(LAD + 8);  // and the thermal printer, which calls the window thread after it
  ctl.Send(0x041);
  Poll(form, [&] {
    if (!offered) return false;
    QTimer::singleShot(100, form, [form] { form->close(); });
    form->RestartButton()->click();
    return true;
  });
  QApplication::exec();
  delete form;
  ::close(stopper);
  EXPECT_TRUE(SettingsSaved());
}

// The real program ended by SIGTERM: exit code 0, settings written.
class ProgramClosing : public Closing {
 protected:
  pid_t Child = -1;
  void Launch() {
    const std::string program = Folder.File("hpil-server");
    std::filesystem::copy_file(HPIL_SERVER_BINARY, program);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // The program runs (not the forked test any more) and has its event
  // loop's descriptor: its signal handling is in place and the start-up is
  // about to run or running.
  bool StartupRunning() const {
    std::error_code error;
    const std::string proc = "/proc/" + std::to_string(Child);
    if (std::filesystem::read_symlink(proc + "/exe", error) != Folder.File("hpil-server")) return false;
    const std::string fds = proc + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(entry.path(), unreadable).string() == "anon_inode:[eventfd]")
        return true;
    }
    return false;
  }
  void ExpectCleanEnd() {
    int status = -1;
    ASSERT_TRUE(test::WaitFor([&] { return waitpid(Child, &status, WNOHANG) == Child; }, 20000))
        << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SettingsSaved());
  }
  void TearDown() override {
    if (Child > 0 && waitpid(Child, nullptr, WNOHANG) == 0) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
  }
};

TEST_F(ProgramClosing, SigtermDuringTheStartupMessageBox) {
  WriteSettings("[Interface]\nPort=/nonexistent/port\n");
  Launch();
  ASSERT_TRUE(test::WaitFor([&] { return StartupRunning(); }, 20000));
  kill(Child, SIGTERM);  // while "Cannot open port" waits for an answer
  ExpectCleanEnd();
}

TEST_F(ProgramClosing, SigtermWhileTheLoopAsksForAFile) {
  WriteSettings("[Interface]\nPort=PTY\n");
  Launch();
  ASSERT_TRUE(test::WaitFor([&] { return access(Folder.File("hpil-server.pty").c_str(), F_OK) == 0; }, 20000));
  test::TestController ctl(Folder.File("hpil-server.pty"));
  ASSERT_EQ(ctl.Transact(SAI), (std::vector<Frame>{0x0FF, ETO}));
  ctl.Send(DCL);  // the file devices ask for names, one after the other
  ASSERT_TRUE(test::WaitFor([&] { return ctl.Unread() == 0; }));
  kill(Child, SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
}  // namespace hpil
