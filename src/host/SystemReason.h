// The system's reason for a failed call, in the words of the system's own
// messages, for the messages the user reads.
#pragma once

#include <string>

namespace hpil {

// "No such file or directory" for ENOENT, and so on; "" for 0.
std::string SystemReason(int error);

}  // namespace hpil
