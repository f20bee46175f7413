/*
 * Opens the parent of `entry` by path and hands its handle and the last name to remove_entry_at,
 * closing the parent on both outcomes.
 */
#include "os/file_removal.h"

#include "os/directory_access.h"

namespace vt::os {

std::error_code remove_entry(const std::filesystem::path& entry) {
  DirectoryAccess& access = system_directories();
  auto parent = access.open(entry.parent_path());
  if (!parent)
    return parent.error();
  const std::error_code error = remove_entry_at(access, parent->handle, entry.filename());
  access.close(parent->handle);
  return error;
}

}  // namespace vt::os
