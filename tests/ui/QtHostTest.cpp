// The blocking call into the window thread: run there while the caller
// waits, its result handed back, and given up once the window side closes.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/QtHost.h"

namespace hpil {
namespace {

// Runs call on a thread of its own while this (the window) thread serves it.
template <class Call>
void FromLoopThread(QtHost& host, Call call) {
  std::atomic<bool> done{false};
  std::thread loop([&] {
    call();
    done = true;
  });
  host.WaitProcessingEvents([&] { return done.load(); });
  loop.join();
}

TEST(QtHostCall, ResultComesBackFromTheWindowThread) {
  QtHost host;
  const QThread* windowThread = QThread::currentThread();
  bool ranOnWindowThread = false;
  std::unique_ptr<int> result;
  FromLoopThread(host, [&] {
    result = host.CallOnWindowThread([&] {
      ranOnWindowThread = QThread::currentThread() == windowThread;
      return std::make_unique<int>(41);
    });
  });
  EXPECT_TRUE(ranOnWindowThread);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 41);
  // On the window thread itself the call runs at once.
  EXPECT_EQ(host.CallOnWindowThread([] { return 7; }), 7);
}

TEST(QtHostCall, ClosingHostSkipsTheCallAndGivesTheFallback) {
  QtHost host;
  host.SetClosing(true);
  bool ran = false;
  int result = 0;
  FromLoopThread(host, [&] {
    result = host.CallOnWindowThread(
        [&] {
          ran = true;
          return 1;
        },
        -1);
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(result, -1);
}

}  // namespace
}  // namespace hpil
