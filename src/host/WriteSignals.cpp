/*
 * Sets SIGPIPE and SIGXFSZ to be ignored, so failing writes return errors instead.
 */
#include "host/WriteSignals.h"

#include <csignal>

namespace hpil {

void IgnoreWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace hpil
