// Host parallel ports: opened for exclusive writing by name, one byte at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hpil {

class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  // Writes one byte and waits for it to be taken; false when the host gave up.
  virtual bool WriteByte(std::uint8_t byte) = 0;
};

// "LPT1".."LPT4" are /dev/lp0../dev/lp3; a name beginning with "/" is a
// device path. A terminal node (a serial printer cable, a pseudo-terminal)
// is put in raw mode. Null when the port cannot be opened.
std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& name);

}  // namespace hpil
