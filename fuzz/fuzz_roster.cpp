// The whole device roster behind the real loop driver, over an interface
// port in memory, with the recording host (no window); the input is what the
// controller sends on the line (test::RosterRun). The roster is built once
// per process and brought back to its start state after every input, data
// files included, so that an input's result does not depend on the inputs
// before it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "support/RosterRun.h"

using namespace hpil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchDir folder;
  static test::RosterRun roster(folder.Path());
  roster.Run(data, size);
  return 0;
}
