// This sign-in's own folder for the browser's state, inside the cache root. Several logon
// screens may sign in at once (a terminal server, a console and a remote logon), each with its
// own host: each gets a folder of its own, held for the host's life so that another host's
// cleanup at start leaves it alone, and the framework's one-process-per-folder rule never meets
// two hosts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/expected.h"
#include "os/directory_access.h"
#include "os/owned_directory.h"

namespace vt::cef_host {

// "run-<session>-<process id>-<16 hex digits>": two hosts never pick the same name.
std::string sign_in_folder_name(std::uint32_t session, std::uint32_t process, std::uint64_t random);

class SignInFolder {
 public:
  // Makes and holds a new folder in `cache_root` (opened as the host's own).
  static vt::expected<SignInFolder, std::error_code> create(
      const vt::os::OwnedPath& cache_root,
      vt::os::DirectoryAccess& access = vt::os::system_directories());

  SignInFolder(SignInFolder&& other) noexcept
      : access_(other.access_),
        cache_root_(std::move(other.cache_root_)),
        held_(std::exchange(other.held_, std::nullopt)),
        name_(std::move(other.name_)),
        path_(std::move(other.path_)) {}
  SignInFolder& operator=(SignInFolder&&) = delete;
  SignInFolder(const SignInFolder&) = delete;
  SignInFolder& operator=(const SignInFolder&) = delete;
  // Removes the folder with everything in it; a failure is logged at Warn (the next start's
  // cleanup removes what is left).
  ~SignInFolder();

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  SignInFolder(vt::os::DirectoryAccess& access, vt::os::OwnedPath cache_root,
               vt::os::OpenEntry held, std::filesystem::path name)
      : access_(&access),
        cache_root_(std::move(cache_root)),
        held_(std::move(held)),
        name_(std::move(name)),
        path_(cache_root_.full() / name_) {}

  vt::os::DirectoryAccess* access_;
  // Opened again to remove the folder: a handle kept open on Windows would keep others from
  // listing the cache root.
  vt::os::OwnedPath cache_root_;
  std::optional<vt::os::OpenEntry> held_;  // empty once moved from
  std::filesystem::path name_;
  std::filesystem::path path_;
};

}  // namespace vt::cef_host
