// Encoded print lines as the line intake leaves them, for window tests.
#pragma once

#include <string>

#include "printer/HeliosLine.h"

namespace hpil::test {

// Plain single-width text: one character byte each, room charged at 14 pixels.
inline HeliosLine TextLine(const std::string& text) {
  HeliosLine line;
  line.LineBuffer.assign(text.begin(), text.end());
  line.RoomLeft = HeliosLine::FullRoom - 14 * static_cast<int>(text.size());
  line.FirstDataPosition = text.empty() ? -1 : 1;
  line.LastDataPosition = text.empty() ? -1 : static_cast<int>(text.size());
  return line;
}

}  // namespace hpil::test
