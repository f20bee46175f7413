/*
 * Opens the host's own folders through vt::os::open_owned_directory and turns every repair it
 * reports into a Warn line on target "vt_cef". secure_log_folder builds on open_owned_folder but
 * never creates the log folder. Once that folder is open, it removes whatever stands at each given
 * log name unless its kind is other. Removal goes by name relative to the folder's handle.
 */
#include "startup/owned_folders.h"

#include "log/log.h"
#include "os/error_text.h"
#include "os/paths.h"

namespace vt::cef_host {
namespace {

// Only the two repair kinds shown produce a line; any other kind value falls through the switch
// and logs nothing.
void log_repair(const vt::os::OwnedRepair& repair) {
  const std::string path = vt::os::path_text(repair.path);
  switch (repair.kind) {
    case vt::os::OwnedRepair::Kind::replaced:
      VT_WARN("vt_cef", "{} was {}: removed it and made a folder in its place", path, repair.was);
      break;
    case vt::os::OwnedRepair::Kind::taken_back:
      VT_WARN("vt_cef", "took back {}: it was {}", path, repair.was);
      break;
  }
}

}  // namespace

vt::expected<vt::os::OpenEntry, std::error_code> open_owned_folder(
    const vt::os::OwnedPath& folder, vt::os::WhenMissing when_missing,
    vt::os::DirectoryAccess& access) {
  // Repairs are gathered during the call and logged afterwards whether or not opening succeeded,
  // so a repair made before a later failure is still reported.
  std::vector<vt::os::OwnedRepair> repairs;
  auto opened = vt::os::open_owned_directory(access, folder, when_missing, repairs);
  for (const vt::os::OwnedRepair& repair : repairs)
    log_repair(repair);
  return opened;
}

bool secure_log_folder(const vt::os::OwnedPath& folder, std::span<const std::string_view> log_names,
                       vt::os::DirectoryAccess& access) {
  // WhenMissing::fail keeps an absent log folder absent.
  auto opened = open_owned_folder(folder, vt::os::WhenMissing::fail, access);
  if (!opened) {
    // A missing folder is expected and returns false without a line; any other error is logged
    // before returning false.
    if (opened.error() != std::errc::no_such_file_or_directory) {
      VT_WARN("vt_cef", "could not open {}: {}", vt::os::path_text(folder.full()),
              vt::os::error_text(opened.error()));
    }
    return false;
  }
  for (const std::string_view name : log_names) {
    const std::filesystem::path log_name(name);
    // A name that cannot be opened, such as one that does not exist, is skipped silently.
    auto entry = access.open_at(opened->handle(), log_name);
    if (!entry)
      continue;
    // Entries of kind other are left in place; any other kind is removed and logged as "a link"
    // when it is one, else as "a folder".
    const vt::os::EntryKind kind = vt::os::OpenEntry(access, *entry).kind();
    if (kind == vt::os::EntryKind::other)
      continue;
    const std::string path = vt::os::path_text(folder.full() / log_name);
    // Removal is by name inside the handle just opened and taken back, so it acts on that folder
    // rather than on whatever the full path resolves to now.
    if (const std::error_code error = vt::os::remove_entry_at(access, opened->handle(), log_name)) {
      VT_WARN("vt_cef", "could not remove {}: {}", path, vt::os::error_text(error));
      continue;
    }
    VT_WARN("vt_cef", "{} was {}: removed it", path,
            kind == vt::os::EntryKind::link ? "a link" : "a folder");
  }
  return true;
}

}  // namespace vt::cef_host
