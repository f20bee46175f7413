/*
 * Collects directory listings and removes trees through DirectoryAccess. keep_first keeps only the
 * earliest error, so later ones never overwrite it. remove_entry_at opens the entry without
 * following it and empties a real directory depth first. It then removes the entry itself only if
 * nothing failed.
 */
#include "os/directory_access.h"

namespace vt::os {
namespace {

void keep_first(std::error_code& first, std::error_code error) {
  if (!first && error)
    first = error;
}

}  // namespace

std::vector<DirectoryAccess::Listed> collect_listing(
    const std::function<std::optional<DirectoryAccess::Listed>()>& next) {
  std::vector<DirectoryAccess::Listed> entries;
  std::size_t unreadable_in_a_row = 0;
  for (auto listed = next(); listed; listed = next()) {
    // A readable entry resets the count: 16 unreadable entries in a row stop the listing, and the
    // 16th is still kept.
    unreadable_in_a_row = *listed ? 0 : unreadable_in_a_row + 1;
    entries.push_back(std::move(*listed));
    if (unreadable_in_a_row == MAX_UNREADABLE_IN_A_ROW)
      break;
  }
  return entries;
}

std::error_code remove_entry_at(DirectoryAccess& access, DirectoryAccess::Handle dir,
                                const std::filesystem::path& name) {
  auto opened_or = access.open_at(dir, name);
  if (!opened_or)
    return opened_or.error();
  // OpenEntry closes the handle on every return path.
  const OpenEntry opened(access, *opened_or);
  std::error_code first;
  // Only real directories are descended; a link or file goes straight to removal, so a link is
  // never followed.
  if (opened.kind() == EntryKind::directory) {
    if (auto entries = access.list(opened.handle()); !entries) {
      keep_first(first, entries.error());
    } else {
      for (const DirectoryAccess::Listed& entry : *entries) {
        if (!entry) {
          keep_first(first, entry.error());
          continue;
        }
        keep_first(first, remove_entry_at(access, opened.handle(), *entry));
      }
    }
  }
  // After any failure the directory still holds something, so removing it is not attempted.
  if (!first)
    first = access.remove(dir, name, opened.opened());
  return first;
}

}  // namespace vt::os
