/*
 * Formats an Outcome for messages and test output; the final return is reached only for a Kind
 * outside the three enumerators.
 */
#include "result_frame/outcome.h"

namespace vt::platform {

std::string to_string(const Outcome& outcome) {
  switch (outcome.kind()) {
    case Outcome::Kind::username:
      return "username: " + outcome.text();
    case Outcome::Kind::cancelled:
      return "cancelled";
    case Outcome::Kind::error:
      return "error: " + outcome.text();
  }
  return "unknown outcome";
}

}  // namespace vt::platform
