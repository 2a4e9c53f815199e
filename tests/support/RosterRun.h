// The whole device roster behind the real loop driver, over an interface
// port in memory, with the recording host (no window): what the roster fuzz
// target runs. The input is what the controller sends on the line; like the
// emulator, the controller sends every data frame of an answer back around
// the loop.
//
// The roster is built once. After each input every device, the loop core,
// the console, the thermal printer's state and window, the host's records and
// the data files go back to their start state, so that an input's result
// does not depend on the inputs before it. Whatever an input allocates is
// freed again before Run returns, so libFuzzer sees no growth to check for
// leaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Frame.h"

namespace hpil::test {

class RosterRun {
 public:
  // folder ends in '/': the settings, the tape image and the data files live
  // there; it must outlive the run.
  explicit RosterRun(std::string folder);
  ~RosterRun();
  RosterRun(const RosterRun&) = delete;
  RosterRun& operator=(const RosterRun&) = delete;

  // What an input left behind, for comparing runs.
  struct Result {
    std::vector<std::uint8_t> Written;  // bytes on the line to the controller
    std::vector<Frame> Monitored;
    std::vector<std::string> Messages;
    std::vector<std::string> Notices;
    std::vector<std::string> StatusNotes;
    std::vector<std::string> Files;  // the data files, in FileNames order
    bool operator==(const Result&) const = default;
  };
  static const std::vector<std::string>& FileNames();

  // Runs one input and resets. With result, what it left behind is stored
  // there before the reset. A broken property (a frame beyond 11 bits, a
  // reply queue past its capacity) aborts with its expression.
  void Run(const std::uint8_t* data, std::size_t size, Result* result = nullptr);

 private:
  struct Parts;
  void Reset();
  std::unique_ptr<Parts> Parts_;
};

}  // namespace hpil::test
