/*
 * Empties the browser's cache root in two layers. The outer layer makes the folder and opens a
 * directory listing. The walk then pulls entries one at a time and hands each to a removal
 * function, which tests can replace. Every failure is logged at Warn and absorbed.
 */
#include "browser_state.h"

#include "log/log.h"
#include "os/error_text.h"
#include "os/file_removal.h"
#include "os/paths.h"

namespace vt::cef_host {

void clear_browser_state(const std::filesystem::path& cache_root) {
  clear_browser_state(cache_root, &vt::os::remove_entry);
}

void clear_browser_state(const std::filesystem::path& cache_root, EntryRemover remove_entry) {
  const std::string root_text = vt::os::path_text(cache_root);

  std::error_code error;
  // This succeeds when the folder already exists. A failure returns before any listing, so nothing
  // is removed.
  std::filesystem::create_directories(cache_root, error);
  if (error) {
    VT_WARN("vt_cef", "could not create {}: {}", root_text, vt::os::error_text(error));
    return;
  }

  auto listing = vt::os::DirectoryListing::open(cache_root);
  if (!listing) {
    VT_WARN("vt_cef", "could not read {}: {}", root_text, vt::os::error_text(listing.error()));
    return;
  }
  const std::size_t removed = remove_listed_entries(
      cache_root, [&listing] { return listing->next(); }, remove_entry);
  VT_INFO("vt_cef", "cleared {} entries of browser state in {}", removed, root_text);
}

std::size_t remove_listed_entries(const std::filesystem::path& cache_root,
                                  const NextEntry& next_entry, EntryRemover remove_entry) {
  std::size_t removed = 0;
  std::size_t unreadable_in_a_row = 0;
  // An empty optional ends the listing. A present but false entry is one the listing could not
  // read.
  for (auto listed = next_entry(); listed; listed = next_entry()) {
    if (!*listed) {
      // The counter resets on every readable entry. So 15 unreadable entries, then one good one,
      // then 15 more keeps going; only 16 unreadable in a row ends the walk.
      if (++unreadable_in_a_row == MAX_UNREADABLE_IN_A_ROW)
        break;
      continue;
    }
    unreadable_in_a_row = 0;
    const std::filesystem::path entry = cache_root / **listed;
    // A failed removal is logged and skipped without counting.
    if (const std::error_code failure = remove_entry(entry)) {
      VT_WARN("vt_cef", "could not remove {}: {}", vt::os::path_text(entry),
              vt::os::error_text(failure));
      continue;
    }
    ++removed;
  }
  return removed;
}

}  // namespace vt::cef_host
