#include "startup/browser_state.h"

#include <optional>

#include "log/log.h"
#include "os/error_text.h"
#include "os/paths.h"
#include "startup/owned_folders.h"

namespace vt::cef_host {

void clear_browser_state(const vt::os::OwnedPath& cache_root, vt::os::DirectoryAccess& access) {
  const std::filesystem::path root_path = cache_root.full();
  const std::string root_text = vt::os::path_text(root_path);

  auto root = open_owned_folder(cache_root, vt::os::WhenMissing::create, access);
  if (!root) {
    VT_WARN("vt_cef", "could not create {}: {}", root_text, vt::os::error_text(root.error()));
    return;
  }
  // Never halfway through another host's making of its folder (see SignInFolder::create).
  if (const std::error_code failure = access.lock_exclusive(root->handle())) {
    VT_WARN("vt_cef", "could not lock {}: {}", root_text, vt::os::error_text(failure));
    return;
  }
  auto entries = access.list(root->handle());
  if (!entries) {
    VT_WARN("vt_cef", "could not read {}: {}", root_text, vt::os::error_text(entries.error()));
    return;
  }
  std::size_t removed = 0;
  std::size_t in_use = 0;
  for (const vt::os::DirectoryAccess::Listed& entry : *entries) {
    if (!entry)
      continue;  // the system could not name it, so it cannot be removed either
    // Held while this removes it, so that a host starting meanwhile cannot take it over.
    auto claimed = access.claim_at(root->handle(), *entry);
    if (!claimed && claimed.error() == std::errc::device_or_resource_busy) {
      ++in_use;  // another sign-in's folder, its host alive
      continue;
    }
    std::optional<vt::os::OpenEntry> claim;
    if (claimed)
      claim.emplace(access, *claimed);
    if (const std::error_code failure = vt::os::remove_entry_at(access, root->handle(), *entry)) {
      VT_WARN("vt_cef", "could not remove {}: {}", vt::os::path_text(root_path / *entry),
              vt::os::error_text(failure));
      continue;
    }
    ++removed;
  }
  VT_INFO("vt_cef", "cleared {} entries of browser state in {}, kept {} in use", removed, root_text,
          in_use);
}

}  // namespace vt::cef_host
