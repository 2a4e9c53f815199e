// Notices of the program's own (beyond the messages the user must answer)
// never stop the loop: a calculator in the middle of a transfer goes on
// being answered while the notice is on the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "support/LinkHarness.h"
#include "support/TestController.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;

TEST(NoticeWindow, VanishedTapeIsToldWhileTheLoopGoesOnAnswering) {
  test::ScratchFolder folder;
  folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
  folder.Write("TAPE.LIF", std::string(131072, '\xFF'));
  THpilForm form(folder.File("hpil-server"));
  form.show();
  const std::string peer = form.TheLink().PeerPath();
  const QString vanished = QStringLiteral("was deleted or replaced");

  std::atomic<bool> noticeShown{false}, done{false};
  bool noticeModal = true;
  QString statusAtNotice;
  // Window thread: notes the notice as it appears; clears the screen at the end.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (noticeShown || box == nullptr || !box->isVisible() || !box->text().contains(vanished)) continue;
      noticeModal = box->isModal() || box->windowModality() != Qt::NonModal;
      statusAtNotice = form.StatusText();
      noticeShown = true;
    }
    if (done) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMessageBox") && w->isVisible()) w->close();
    }
  });
  watch.start(2);

  std::vector<Frame> identity, status;
  std::thread controller([&] {
    test::TestController ctl(peer);
    ctl.Send(LAD + 2);
    ctl.Send(DDL + 2);
    ctl.Send(EndBit | 0x041);  // record 0 written
    EXPECT_TRUE(ctl.SendExpectingSilence(UNL));
    ::unlink(folder.File("TAPE.LIF").c_str());  // the image goes while the drive holds it
    ctl.Send(LAD + 2);
    ctl.Send(DDL + 2);
    ctl.Send(EndBit | 0x042);  // this write is lost, and the user is told
    ctl.Send(UNL);
    test::WaitFor([&] { return noticeShown.load(); });
    // With the notice on the screen, the loop answers.
    ctl.Send(TAD + 1);
    identity = ctl.Transact(SDI);
    ctl.Send(TAD + 2);
    status = ctl.Transact(SST);
    done = true;
  });
  test::WaitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done.load();
  }, 30000);
  controller.join();
  watch.stop();

  EXPECT_TRUE(noticeShown);
  EXPECT_FALSE(noticeModal);
  EXPECT_TRUE(statusAtNotice.contains(vanished)) << statusAtNotice.toStdString();
  EXPECT_EQ(identity, test::TextFrames("CONSOLE\r\n", ETO));
  EXPECT_EQ(status, (std::vector<Frame>{21, ETO}));
}

}  // namespace
}  // namespace hpil
