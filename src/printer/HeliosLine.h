// The print line being assembled: filled by the line intake on the loop
// thread, drawn by the paper renderer (on the window thread, while the loop
// thread waits), then reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hpil {

struct HeliosLine {
  static constexpr std::int32_t FullRoom = 336;  // 24 characters of 14 pixels

  std::vector<std::uint8_t> LineBuffer;  // encoded line; positions are 1-based
  std::int32_t RoomLeft = FullRoom;      // pixels; may go negative
  std::int32_t FirstDataPosition = -1;
  std::int32_t LastDataPosition = -1;
  std::int32_t SplitPosition = -1;
  // Bytes the intake put at the start of the line on its own (the mode code
  // of a double width carried over from the line before); 0 or 1.
  std::int32_t LeadLength = 0;
  bool BarCodeMode = false;
  std::int32_t BarCodeCount = 0;
  std::int32_t GraphicsCount = 0;
  char EscapeGroup = 0;   // '&' or '*'
  char EscapeLetter = 0;  // 'a', 'b', 'k', 'l' or 'z'
  std::string EscapeParameter;
  // The escape parser's state; survives a missing window.
  bool EscapeActive = false;
  int EscapeState = 0;  // 0, 1, 2 or 4
};

}  // namespace hpil
