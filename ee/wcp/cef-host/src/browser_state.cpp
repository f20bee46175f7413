#include "browser_state.h"

#include <cstddef>

#include "log/log.h"
#include "os/error_text.h"
#include "os/file_removal.h"
#include "os/paths.h"

namespace vt::cef_host {

void clear_browser_state(const std::filesystem::path& cache_root) {
  clear_browser_state(cache_root, &vt::os::remove_entry);
}

void clear_browser_state(const std::filesystem::path& cache_root, EntryRemover remove_entry) {
  namespace fs = std::filesystem;
  const std::string root_text = vt::os::path_text(cache_root);

  std::error_code error;
  fs::create_directories(cache_root, error);
  if (error) {
    VT_WARN("vt_cef", "could not create {}: {}", root_text, vt::os::error_text(error));
    return;
  }

  fs::directory_iterator listing(cache_root, error);
  if (error) {
    VT_WARN("vt_cef", "could not read {}: {}", root_text, vt::os::error_text(error));
    return;
  }

  std::size_t removed = 0;
  for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
    if (error)
      break;
    const fs::path entry = cache_root / listing->path().filename();
    if (const std::error_code failure = remove_entry(entry)) {
      VT_WARN("vt_cef", "could not remove {}: {}", vt::os::path_text(entry),
              vt::os::error_text(failure));
      continue;
    }
    ++removed;
  }
  VT_INFO("vt_cef", "cleared {} entries of browser state in {}", removed, root_text);
}

}  // namespace vt::cef_host
