// The mnemonic of an HP-IL frame, as a trace shows it beside the hexadecimal
// value: "LAD 1" for 0x421, "DAB 41" for 0x041, "ETO" for 0x540.
#pragma once

#include <string>

#include "core/Frame.h"

namespace hpil {

std::string FrameMnemonic(Frame frame);

}  // namespace hpil
