// Handle-relative access to directories: every operation the removal of a tree needs, each on a
// directory already open, so that a directory swapped for a link between two steps is met as a
// link and never followed out of the tree. The system's own is system_directories(); tests put a
// file system of their own behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace vt::os {

enum class EntryKind : std::uint8_t {
  directory,  // a real directory (on Windows also one with a reparse point that is no link)
  link,       // a symbolic link or junction: only ever removed itself
  other,      // a file, a socket, a device
};

class DirectoryAccess {
 public:
  // A POSIX descriptor or a Windows HANDLE, widened.
  using Handle = std::uint64_t;
  struct Opened {
    Handle handle = 0;
    EntryKind kind = EntryKind::other;
  };
  // An entry's name, or why the listing could not read that entry.
  using Listed = vt::expected<std::filesystem::path, std::error_code>;

  virtual ~DirectoryAccess() = default;

  // Opens `path` (absolute; what lies above it is followed as the system resolves paths).
  virtual vt::expected<Opened, std::error_code> open(const std::filesystem::path& path) = 0;
  // Opens `name` in `dir` without following it: a link opens as the link.
  virtual vt::expected<Opened, std::error_code> open_at(Handle dir,
                                                        const std::filesystem::path& name) = 0;
  // Makes `name` in `dir` a new directory for this program alone and opens it: mode 0700, or on
  // Windows a protected access list for SYSTEM, the Administrators and the process's user.
  // Fails when the name is taken.
  virtual vt::expected<Opened, std::error_code> create_at(Handle dir,
                                                          const std::filesystem::path& name) = 0;
  // Makes `name` in `dir` a new directory as create_at does, held for as long as the answer stays
  // open: meanwhile no other process's claim_at gets it (POSIX: an exclusive flock on the
  // directory, taken before it can be found by anyone who claims; Windows: opened without delete
  // sharing from its creation). The answer serves for holding only: others still list and use
  // the directory, and it is removed through another handle. Fails when the name is taken.
  virtual vt::expected<Opened, std::error_code> create_held_at(
      Handle dir, const std::filesystem::path& name) = 0;
  // Opens `name` in `dir` as open_at does, claiming a directory for removal: fails with
  // device_or_resource_busy while another open answer of create_held_at holds it (a process
  // that died holds nothing). Entries that are no directories are never held.
  virtual vt::expected<Opened, std::error_code> claim_at(Handle dir,
                                                         const std::filesystem::path& name) = 0;
  // Waits until no other process holds the open directory `dir` this way, and holds it until
  // the handle closes: the removal of unheld entries and the making of a held one then never
  // meet halfway (POSIX: an exclusive flock; Windows: nothing to do, a held directory is held
  // from its creation).
  virtual std::error_code lock_exclusive(Handle dir) = 0;
  // When someone other than the process's user (or on Windows the administrators) could change
  // the open directory (POSIX: or read or search it): makes it the process's own again (owner
  // and rights as create_at makes them) and says what it was ("owned by uid 1000", "readable by
  // others (mode 0755)"). Nothing when it was already safe.
  virtual vt::expected<std::optional<std::string>, std::error_code> take_back(Handle dir) = 0;
  // The entries of an open directory, "." and ".." left out.
  virtual vt::expected<std::vector<Listed>, std::error_code> list(Handle dir) = 0;
  // Removes the object `opened` names (a directory must be empty by now; a link goes itself),
  // found as `name` in `dir`; never another object that took that name meanwhile.
  virtual std::error_code remove(Handle dir, const std::filesystem::path& name,
                                 const Opened& opened) = 0;
  virtual void close(Handle handle) = 0;
};

// The running system's directories.
DirectoryAccess& system_directories();

// An open entry that closes itself.
class OpenEntry {
 public:
  OpenEntry(DirectoryAccess& access, DirectoryAccess::Opened opened) noexcept
      : access_(&access), opened_(opened) {}
  OpenEntry(OpenEntry&& other) noexcept
      : access_(std::exchange(other.access_, nullptr)), opened_(other.opened_) {}
  OpenEntry& operator=(OpenEntry&& other) noexcept {
    if (this != &other) {
      close();
      access_ = std::exchange(other.access_, nullptr);
      opened_ = other.opened_;
    }
    return *this;
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  ~OpenEntry() { close(); }

  DirectoryAccess::Handle handle() const noexcept { return opened_.handle; }
  EntryKind kind() const noexcept { return opened_.kind; }
  const DirectoryAccess::Opened& opened() const noexcept { return opened_; }

 private:
  void close() noexcept {
    if (access_ != nullptr)
      access_->close(opened_.handle);
    access_ = nullptr;
  }
  DirectoryAccess* access_;
  DirectoryAccess::Opened opened_;
};

// After this many entries in a row that a listing could not read, the listing is taken as
// ended: a system that cannot get past a bad entry would otherwise keep it going forever.
inline constexpr std::size_t MAX_UNREADABLE_IN_A_ROW = 16;

// Collects a listing that the system hands out one entry at a time, until `next` gives nothing.
std::vector<DirectoryAccess::Listed> collect_listing(
    const std::function<std::optional<DirectoryAccess::Listed>()>& next);

// Removes `name` in `dir`: a directory with everything in it, a link or a file itself. Goes on
// past entries that fail and reports the first failure; on failure something of it is left.
std::error_code remove_entry_at(DirectoryAccess& access, DirectoryAccess::Handle dir,
                                const std::filesystem::path& name);

}  // namespace vt::os
