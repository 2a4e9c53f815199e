/*
 * Turns window button presses into atomic changes of the shared status word; Print and Adv presses
 * also set ServiceRequest and ask the loop to poll, and their releases clear both bits again.
 */
#include "printer/HeliosKeys.h"

#include "core/LoopCore.h"

namespace hpil {

using namespace helios;

void HeliosKeys::ModeClicked(Mode mode) {
  switch (mode) {
    case Mode::Manual:
      State_.Status.Clear(TraceMode | NormalMode);
      break;
    case Mode::Normal:
      // One compare-exchange step, so the loop thread never reads the word with only half of this
      // change made.
      State_.Status.Change(TraceMode, NormalMode);
      break;
    case Mode::Trace:
      State_.Status.Set(TraceMode);
      break;
  }
}

void HeliosKeys::RequestService() {
  if (Loop_) Loop_->RequestService();
}

void HeliosKeys::PrintPressed() {
  State_.Status.Set(PrintKey | ServiceRequest);
  RequestService();
}

void HeliosKeys::PrintReleased() { State_.Status.Clear(PrintKey | ServiceRequest); }

void HeliosKeys::AdvancePressed() {
  State_.AdvancePending = true;
  State_.Status.Set(AdvanceKey | ServiceRequest);
  RequestService();
}

void HeliosKeys::AdvanceReleased() { State_.Status.Clear(AdvanceKey | ServiceRequest); }

}  // namespace hpil
