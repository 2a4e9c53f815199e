// The frame monitor's items: two bytes each, appended in constant time and
// never trimmed. An item is a frame shown as three hexadecimal digits, or a
// mark ("*" before the digits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Frame.h"

namespace hpil {

class FrameMonitorList {
 public:
  void AddFrame(Frame frame) { Items_.push_back(static_cast<std::uint16_t>(frame & 0x7FF)); }
  void AddMark(Frame frame) { Items_.push_back(static_cast<std::uint16_t>((frame & 0x7FF) | MarkBit)); }
  void Clear() { Items_.clear(); }
  std::size_t Count() const { return Items_.size(); }

  // "421", or "*123" for a mark.
  std::string Text(std::size_t index) const;
  // The item and the frame's name: "421 LAD 1".
  std::string NamedText(std::size_t index) const;
  // The item with the frame's mnemonic beside it, lined up: "421  LAD 1".
  std::string TraceLine(std::size_t index) const;
  // Every item's trace line, each ended by a line feed.
  std::string Trace() const;

 private:
  static constexpr std::uint16_t MarkBit = 0x8000;
  std::vector<std::uint16_t> Items_;
};

}  // namespace hpil
