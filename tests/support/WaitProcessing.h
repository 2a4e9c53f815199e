// Waits for a condition while the window thread's events are handled, for
// window tests whose program runs on the test's own thread.
#pragma once

#include <QCoreApplication>
#include <functional>

#include "support/LinkHarness.h"

namespace hpil::test {

inline bool WaitProcessing(const std::function<bool()>& condition, int milliseconds = 5000) {
  return WaitFor(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
      },
      milliseconds);
}

}  // namespace hpil::test
