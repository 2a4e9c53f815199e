// Code page 437, the console's character set, as Unicode: the glyph shown
// for each byte, the control codes included (0x01 is a smiling face).
#pragma once

#include <cstdint>

namespace hpil {

char16_t CodePage437ToUnicode(std::uint8_t byte);

}  // namespace hpil
