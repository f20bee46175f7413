// Handle-relative access to directories: every operation the removal of a tree needs, each on a
// directory already open, so that a directory swapped for a link between two steps is met as a
// link and never followed out of the tree. The system's own is system_directories(); tests put a
// file system of their own behind the same interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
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

// Removes `name` in `dir`: a directory with everything in it, a link or a file itself. Goes on
// past entries that fail and reports the first failure; on failure something of it is left.
std::error_code remove_entry_at(DirectoryAccess& access, DirectoryAccess::Handle dir,
                                const std::filesystem::path& name);

}  // namespace vt::os
