/*
 * On POSIX no path is judged untrusted, so every file passes.
 */
#include "os/path_trust.h"

namespace vt::os {

std::optional<std::string> untrusted_path_because(const std::filesystem::path& /*file*/) {
  return std::nullopt;
}

}  // namespace vt::os
