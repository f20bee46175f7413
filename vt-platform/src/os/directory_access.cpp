#include "os/directory_access.h"

namespace vt::os {
namespace {

void keep_first(std::error_code& first, std::error_code error) {
  if (!first && error)
    first = error;
}

}  // namespace

std::error_code remove_entry_at(DirectoryAccess& access, DirectoryAccess::Handle dir,
                                const std::filesystem::path& name) {
  auto opened = access.open_at(dir, name);
  if (!opened)
    return opened.error();
  std::error_code first;
  if (opened->kind == EntryKind::directory) {
    if (auto entries = access.list(opened->handle); !entries) {
      keep_first(first, entries.error());
    } else {
      for (const DirectoryAccess::Listed& entry : *entries) {
        if (!entry) {
          keep_first(first, entry.error());
          continue;
        }
        keep_first(first, remove_entry_at(access, opened->handle, *entry));
      }
    }
  }
  if (!first)
    first = access.remove(dir, name, *opened);
  access.close(opened->handle);
  return first;
}

}  // namespace vt::os
