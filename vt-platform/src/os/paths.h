// The host's own fixed paths, and path text as the host writes it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vt::os {

// Linux only: a non-empty VT_ROOT environment variable is put in front of `fixed_path` so that
// tests and demos run in a private tree ("/etc/x" becomes "$VT_ROOT/etc/x"). Windows: the path
// unchanged. Only for the host's own fixed paths, never for paths taken from configuration.
std::filesystem::path rooted_path(std::string_view fixed_path);

// A path's text in UTF-8 with the system's separators.
std::string path_text(const std::filesystem::path& path);

}  // namespace vt::os
