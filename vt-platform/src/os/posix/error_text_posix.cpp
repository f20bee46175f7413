/*
 * On POSIX, the error code's own message serves as its text.
 */
#include "os/error_text.h"

namespace vt::os {

std::string error_text(const std::error_code& error) {
  return error.message();
}

}  // namespace vt::os
