/*
 * Builds the host's fixed paths, placed below VT_ROOT on Linux when it is set, and turns paths
 * back into UTF-8 text.
 */
#include "os/paths.h"

#include <cstdlib>

namespace vt::os {

std::filesystem::path rooted_path(std::string_view fixed_path) {
#if defined(_WIN32)
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(fixed_path.data()), fixed_path.size()));
#else
  const char* root = std::getenv("VT_ROOT");
  if (root == nullptr || *root == '\0')
    return std::filesystem::path(fixed_path);
  std::string_view relative = fixed_path;
  // Leading slashes are stripped because joining an absolute right side would replace the root:
  // "/etc/x" with VT_ROOT "/tmp/r" becomes "/tmp/r/etc/x".
  while (!relative.empty() && relative.front() == '/')
    relative.remove_prefix(1);
  return std::filesystem::path(root) / std::filesystem::path(relative);
#endif
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vt::os
