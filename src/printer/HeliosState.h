// The thermal printer's process-wide state: it exists without a window and
// lives across restarts of the link (the Link owns it and hands it to the
// device it creates).
#pragma once

#include <atomic>

#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"

namespace hpil {

struct HeliosState {
  HeliosStatusWord Status;  // zero when the program starts
  // Written by the line intake on the loop thread; read by the renderer only
  // while the loop thread waits for it.
  HeliosLine Line;
  // Set by the Adv key on the window thread; taken by the next carriage return.
  std::atomic<bool> AdvancePending{false};
  // A printer reset made on the window thread (window created from the main
  // window) leaves the line and the escape parser to the loop thread, which
  // drops them before it takes its next byte.
  std::atomic<bool> LineResetPending{false};
};

}  // namespace hpil
