// Removing one directory entry without ever following a link out of the tree.
#pragma once

#include <filesystem>
#include <system_error>

namespace vt::os {

// Removes `entry`. A real directory goes with everything under it; a file, a symbolic link or
// (Windows) a junction is removed itself, never what it points to; links found inside a tree
// are removed the same way. Removal goes on past entries that fail and reports the first
// failure; on failure something of the entry is left.
std::error_code remove_entry(const std::filesystem::path& entry);

}  // namespace vt::os
