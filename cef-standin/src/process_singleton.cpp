/*
 * Chooses the folder the singleton guards from the two cache settings, and turns paths into UTF-8
 * text. Both directions go through u8string, so the bytes are taken and given as UTF-8 whatever
 * the platform's native path encoding.
 */
#include "process_singleton.h"

namespace vt::standin {

std::optional<std::filesystem::path> singleton_root(std::string_view root_cache_path,
                                                    std::string_view cache_path) {
  const std::string_view text = root_cache_path.empty() ? cache_path : root_cache_path;
  if (text.empty()) {
    return std::nullopt;
  }
  // From UTF-8 on every platform (Windows paths are wide).
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace vt::standin
