#include "host/SystemReason.h"

#include <system_error>

namespace hpil {

std::string SystemReason(int error) {
  if (error == 0) return {};
  return std::system_category().message(error);  // strerror's text, safe from any thread
}

}  // namespace hpil
