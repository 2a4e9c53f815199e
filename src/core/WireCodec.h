// Frames on the interface port: one byte below 0xF8, otherwise a prefix byte
// (0xF8 | high three bits) followed by the low byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Frame.h"

namespace hpil {

struct WireBytes {
  std::uint8_t Bytes[2];
  std::size_t Count;
};

WireBytes EncodeFrame(Frame frame);

// Assembles frames from received bytes; a prefix byte is always followed by
// the low byte, whatever its value.
class FrameDecoder {
 public:
  // Returns the frame when this byte completes one.
  std::optional<Frame> Push(std::uint8_t byte);

 private:
  Frame Partial_ = 0;
  bool HighPending_ = false;
};

}  // namespace hpil
