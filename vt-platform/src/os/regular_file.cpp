/*
 * Turns a FileReadError into text for reports: fixed words for failed checks, and the system's
 * text for system errors.
 */
#include "os/regular_file.h"

#include "os/error_text.h"

namespace vt::os {

std::string FileReadError::text() const {
  switch (kind) {
    case Kind::link:
      return "a link";
    case Kind::not_regular:
      return "not a regular file";
    case Kind::too_large:
      return "file too large";
    case Kind::system:
      break;
  }
  return error_text(error);
}

}  // namespace vt::os
