// The printer's keys and mode switch as the window's buttons work them: each
// changes the status word by one atomic step; Print and Adv pressed raise a
// service request on the loop. Window thread.
#pragma once

#include "printer/HeliosState.h"

namespace hpil {

class LoopCore;

class HeliosKeys {
 public:
  enum class Mode { Manual, Normal, Trace };

  // loop may be null: the keys then raise no service request.
  HeliosKeys(HeliosState& state, LoopCore* loop) : State_(state), Loop_(loop) {}

  // Man clears TraceMode and NormalMode; Norm clears TraceMode and sets
  // NormalMode; Trace sets TraceMode and leaves NormalMode.
  void ModeClicked(Mode mode);
  void PrintPressed();
  void PrintReleased();
  // Also makes the next carriage return advance the paper, even on an empty line.
  void AdvancePressed();
  void AdvanceReleased();

 private:
  void RequestService();

  HeliosState& State_;
  LoopCore* Loop_;
};

}  // namespace hpil
