/*
 * Encodes frames for the interface port and decodes them back one byte at a time, the decoder
 * holding a prefix's high bits until the low byte arrives.
 */
#include "core/WireCodec.h"

namespace hpil {

WireBytes EncodeFrame(Frame frame) {
  frame &= 0x7FF;
  // Frames up to 0x0F7 take one byte; 0x4F8 goes as 0xFC, then 0xF8.
  if (frame < 0xF8) return {{static_cast<std::uint8_t>(frame), 0}, 1};
  return {{static_cast<std::uint8_t>(0xF8 | (frame >> 8)), static_cast<std::uint8_t>(frame & 0xFF)},
          2};
}

std::optional<Frame> FrameDecoder::Push(std::uint8_t byte) {
  if (HighPending_) {
    HighPending_ = false;
    return static_cast<Frame>(Partial_ | byte);
  }
  if (byte >= 0xF8) {
    Partial_ = static_cast<Frame>((byte & 7) << 8);
    HighPending_ = true;
    return std::nullopt;
  }
  return byte;
}

}  // namespace hpil
