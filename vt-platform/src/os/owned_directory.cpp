/*
 * Opens a chain of directories: a base path, then each owned name below it, one level at a time
 * through open handles. open_component makes each owned name a real directory belonging to the
 * process. It takes back an existing one, replaces a link or file, or creates the name when
 * missing unless WhenMissing says fail. Each change is appended to `repairs` with the full path
 * and what was found.
 */
#include "os/owned_directory.h"

namespace vt::os {
namespace {

bool is_missing(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory;
}

// `name` in `parent` as a real folder of ours.
vt::expected<OpenEntry, std::error_code> open_component(
    DirectoryAccess& access, const OpenEntry& parent, const std::filesystem::path& name,
    const std::filesystem::path& at, WhenMissing when_missing, std::vector<OwnedRepair>& repairs) {
  auto opened = access.open_at(parent.handle(), name);
  // Any error other than a missing name ends the walk.
  if (!opened && !is_missing(opened.error()))
    return vt::unexpected(opened.error());
  if (opened && opened->kind == EntryKind::directory) {
    OpenEntry folder(access, *opened);
    // take_back answers what was wrong, and nothing when the directory was already the process's
    // own.
    auto was = access.take_back(folder.handle());
    if (!was)
      return vt::unexpected(was.error());
    if (*was)
      repairs.push_back({OwnedRepair::Kind::taken_back, at, std::move(**was)});
    return folder;
  }
  if (opened) {
    const OpenEntry intruder(access, *opened);
    // Removal by the opened object takes only this intruder, never a new entry that took the name
    // since.
    if (const std::error_code error = access.remove(parent.handle(), name, intruder.opened()))
      return vt::unexpected(error);
    repairs.push_back({OwnedRepair::Kind::replaced, at,
                       intruder.kind() == EntryKind::link ? "a link" : "not a folder"});
  } else if (when_missing == WhenMissing::fail) {
    return vt::unexpected(opened.error());
  }
  auto created = access.create_at(parent.handle(), name);
  if (!created)
    return vt::unexpected(created.error());
  OpenEntry folder(access, *created);
  // Only a name just made is opened here; anything else means someone raced us for it.
  if (folder.kind() != EntryKind::directory)
    return vt::unexpected(std::make_error_code(std::errc::not_a_directory));
  return folder;
}

}  // namespace

vt::expected<OpenEntry, std::error_code> open_owned_directory(DirectoryAccess& access,
                                                              const OwnedPath& path,
                                                              WhenMissing when_missing,
                                                              std::vector<OwnedRepair>& repairs) {
  auto base = access.open(path.base);
  // The base is created only when creation is asked for.
  if (!base && is_missing(base.error()) && when_missing == WhenMissing::create) {
    // Only a private development tree lacks the system folder; it is made as the system would.
    std::error_code error;
    // The base is made by path, not relative to a handle.
    std::filesystem::create_directories(path.base, error);
    base = error ? vt::expected<DirectoryAccess::Opened, std::error_code>(vt::unexpected(error))
                 : access.open(path.base);
  }
  if (!base)
    return vt::unexpected(base.error());
  OpenEntry current(access, *base);
  std::filesystem::path at = path.base;
  for (const std::filesystem::path& name : path.owned) {
    // `at` is the full path for repair records: base /a with owned {b, c} gives /a/b, then /a/b/c.
    at /= name;
    auto next = open_component(access, current, name, at, when_missing, repairs);
    if (!next)
      return vt::unexpected(next.error());
    // Moving in the child closes the previous parent, so at most two handles are open at once.
    current = std::move(*next);
  }
  return current;
}

}  // namespace vt::os
