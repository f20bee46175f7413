#include "startup/sign_in_folder.h"

#include <fmt/format.h>

#include <random>

#include "log/log.h"
#include "os/error_text.h"
#include "os/paths.h"
#include "os/process.h"
#include "startup/owned_folders.h"

namespace vt::cef_host {
namespace {

// A name taken (by a leftover of a process with the same id) is tried again with another
// random part; more than a few in a row means something else is wrong.
constexpr int NAME_ATTEMPTS = 4;

std::uint64_t random_part() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) | device();
}

}  // namespace

std::string sign_in_folder_name(std::uint32_t session, std::uint32_t process,
                                std::uint64_t random) {
  return fmt::format("run-{}-{}-{:016x}", session, process, random);
}

vt::expected<SignInFolder, std::error_code> SignInFolder::create(
    const vt::os::OwnedPath& cache_root, vt::os::DirectoryAccess& access) {
  auto root = open_owned_folder(cache_root, vt::os::WhenMissing::create, access);
  if (!root)
    return vt::unexpected(root.error());
  // A new folder is held from the moment its name appears: the cleanups of hosts starting
  // meanwhile take the same lock, so none claims it before its hold is taken.
  if (const std::error_code failure = access.lock_exclusive(root->handle()))
    return vt::unexpected(failure);
  std::error_code last;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::filesystem::path name =
        sign_in_folder_name(vt::os::session_id(), vt::os::process_id(), random_part());
    auto held = access.create_held_at(root->handle(), name);
    if (held)
      return SignInFolder(access, cache_root, vt::os::OpenEntry(access, *held), name);
    last = held.error();
    if (last != std::errc::file_exists && last != std::errc::device_or_resource_busy)
      break;
  }
  return vt::unexpected(last);
}

SignInFolder::~SignInFolder() {
  if (!held_)
    return;  // moved from
  // Let go first: on Windows the hold itself refuses the removal.
  held_.reset();
  auto root = open_owned_folder(cache_root_, vt::os::WhenMissing::fail, *access_);
  const std::error_code failure =
      root ? vt::os::remove_entry_at(*access_, root->handle(), name_) : root.error();
  if (failure && failure != std::errc::no_such_file_or_directory) {
    VT_WARN("vt_cef", "could not remove {}: {}", vt::os::path_text(path_),
            vt::os::error_text(failure));
  }
}

}  // namespace vt::cef_host
