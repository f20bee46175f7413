// Whether a file the program trusts (its configuration) could have been written by someone
// other than the machine's administrators: the file and every folder above it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vt::os {

// Windows: why `file` or a folder above it is not administrators' alone (a link on the way, an
// owner or an access entry of someone else, see security_verdict.h), e.g.
// "C:\etc is writable by S-1-5-11"; nothing when every part is. Elsewhere: nothing, the system's
// own folders are taken as they are.
std::optional<std::string> untrusted_path_because(const std::filesystem::path& file);

}  // namespace vt::os
