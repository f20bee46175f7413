/*
 * Implements DirectoryAccess over POSIX descriptors. Each entry is first opened as an O_PATH
 * descriptor, relative to a held directory descriptor and without following a final link, and a
 * directory is then reopened readable. Creating, claiming and removing work on the opened object
 * itself: device and inode confirm that a name still refers to it, and flock claims it
 * exclusively. system_directories hands out one process-wide instance.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os/directory_access.h"

namespace vt::os {
namespace {

std::error_code errno_code(int value) {
  return {value, std::generic_category()};
}

int fd_of(DirectoryAccess::Handle handle) {
  return static_cast<int>(handle);
}

// The link case arises only through open_at, whose O_PATH with O_NOFOLLOW opens a final link
// itself; open follows it.
EntryKind kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode))
    return EntryKind::directory;
  if (S_ISLNK(status.st_mode))
    return EntryKind::link;
  return EntryKind::other;
}

// An O_PATH descriptor (which opens links, sockets and devices without side effects) becomes a
// readable one for a directory, which listing needs.
vt::expected<DirectoryAccess::Opened, std::error_code> finish_open(int path_fd) {
  struct stat status {};
  // From here finish_open owns path_fd: every path either closes it or returns it inside Opened.
  if (::fstat(path_fd, &status) != 0) {
    const int error = errno;
    ::close(path_fd);
    return vt::unexpected(errno_code(error));
  }
  const EntryKind kind = kind_of(status);
  // Links, files and other entries come back as their O_PATH descriptor, which serves fstat and
  // comparison but not reading.
  if (kind != EntryKind::directory)
    return DirectoryAccess::Opened{static_cast<DirectoryAccess::Handle>(path_fd), kind};
  // Reopening "." through the O_PATH descriptor reaches the same directory without looking the
  // name up again, so a swap at the name cannot change what is opened.
  const int dir_fd = ::openat(path_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // errno is saved before close can overwrite it.
  const int error = errno;
  ::close(path_fd);
  if (dir_fd < 0)
    return vt::unexpected(errno_code(error));
  return DirectoryAccess::Opened{static_cast<DirectoryAccess::Handle>(dir_fd), kind};
}

class PosixDirectories final : public DirectoryAccess {
 public:
  // Unlike open_at, this follows links, the last component included.
  vt::expected<Opened, std::error_code> open(const std::filesystem::path& path) override {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
      return vt::unexpected(errno_code(errno));
    return finish_open(fd);
  }

  vt::expected<Opened, std::error_code> open_at(Handle dir,
                                                const std::filesystem::path& name) override {
    const int fd = ::openat(fd_of(dir), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return vt::unexpected(errno_code(errno));
    return finish_open(fd);
  }

  vt::expected<Opened, std::error_code> create_at(Handle dir,
                                                  const std::filesystem::path& name) override {
    // Mode 0700 before the umask, which can only remove bits, so the new directory is at most
    // owner-only; a name already taken fails with EEXIST.
    if (::mkdirat(fd_of(dir), name.c_str(), 0700) != 0)
      return vt::unexpected(errno_code(errno));
    // The reopen goes by name; create_held_at is the variant that then makes sure the name still
    // refers to the locked object.
    return open_at(dir, name);
  }

  vt::expected<Opened, std::error_code> create_held_at(Handle dir,
                                                       const std::filesystem::path& name) override {
    auto created = create_at(dir, name);
    if (!created)
      return created;
    // Someone who claimed the new directory between its making and the lock has it, or has
    // removed it: then the name is no longer ours to hold.
    std::error_code failure;
    // LOCK_NB: a lock held elsewhere fails at once with EWOULDBLOCK, reported as
    // device_or_resource_busy rather than waited on.
    if (::flock(fd_of(created->handle), LOCK_EX | LOCK_NB) != 0)
      failure = errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                     : errno_code(errno);
    else if (!still_named(dir, name, created->handle))
      failure = std::make_error_code(std::errc::device_or_resource_busy);
    // Only the handle is closed on failure; the directory made stays on disk.
    if (failure) {
      close(created->handle);
      return vt::unexpected(failure);
    }
    return created;
  }

  vt::expected<Opened, std::error_code> claim_at(Handle dir,
                                                 const std::filesystem::path& name) override {
    // A failed open, or an entry that is not a directory (a link, a file), is returned unlocked,
    // its handle still open, for the caller to judge by kind.
    auto opened = open_at(dir, name);
    if (!opened || opened->kind != EntryKind::directory)
      return opened;
    if (::flock(fd_of(opened->handle), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(opened->handle);
      return vt::unexpected(error == EWOULDBLOCK
                                ? std::make_error_code(std::errc::device_or_resource_busy)
                                : errno_code(error));
    }
    return opened;
  }

  // Blocks until the lock is held; a signal interrupting the wait causes a retry instead of a
  // failure.
  std::error_code lock_exclusive(Handle dir) override {
    while (::flock(fd_of(dir), LOCK_EX) != 0) {
      if (errno != EINTR)
        return errno_code(errno);
    }
    return {};
  }

  // Checks owner, then group or other write, read and search bits, and the first that applies is
  // the reason. Example: an own directory with mode 0755 gives "readable by others (mode 0755)"
  // and is then set to 0700.
  vt::expected<std::optional<std::string>, std::error_code> take_back(Handle dir) override {
    struct stat status {};
    if (::fstat(fd_of(dir), &status) != 0)
      return vt::unexpected(errno_code(errno));
    const uid_t self = ::geteuid();
    std::optional<std::string> was;
    if (status.st_uid != self)
      was = fmt::format("owned by uid {}", status.st_uid);
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      was = fmt::format("writable by others (mode {:04o})", status.st_mode & 07777);
    // The browser's state and the crash reports are the process's alone to read as well.
    else if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0)
      was = fmt::format("readable by others (mode {:04o})", status.st_mode & 07777);
    else if ((status.st_mode & (S_IXGRP | S_IXOTH)) != 0)
      was = fmt::format("searchable by others (mode {:04o})", status.st_mode & 07777);
    // Nothing found: nothing is changed and nullopt is returned.
    if (!was)
      return was;
    // The owner changes only when it differs. Once any reason was found the mode is set to 0700,
    // which also clears setuid, setgid and sticky bits.
    if (status.st_uid != self && ::fchown(fd_of(dir), self, ::getegid()) != 0)
      return vt::unexpected(errno_code(errno));
    if (::fchmod(fd_of(dir), 0700) != 0)
      return vt::unexpected(errno_code(errno));
    return was;
  }

  vt::expected<std::vector<Listed>, std::error_code> list(Handle dir) override {
    // A listing of its own, from the start, on a duplicate that closedir may close.
    const int copy = ::openat(fd_of(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
      return vt::unexpected(errno_code(errno));
    // On success fdopendir takes over copy, so only the failure path closes it.
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
      const int error = errno;
      ::close(copy);
      return vt::unexpected(errno_code(error));
    }
    // Each call yields one name, skipping "." and "..", then nullopt at the end, or an error entry
    // when readdir fails. errno is cleared first because a null return alone does not tell the end
    // from an error.
    std::vector<Listed> entries = collect_listing([stream]() -> std::optional<Listed> {
      for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
          if (errno == 0)
            return std::nullopt;
          return Listed(vt::unexpected(errno_code(errno)));
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          return Listed(std::filesystem::path(entry->d_name));
      }
    });
    ::closedir(stream);
    return entries;
  }

  std::error_code remove(Handle dir, const std::filesystem::path& name,
                         const Opened& opened) override {
    // POSIX removes by name: first make sure the name still means what was opened.
    struct stat now {};
    struct stat then {};
    // AT_SYMLINK_NOFOLLOW compares a link at the name as itself, matching open_at's O_NOFOLLOW.
    if (::fstatat(fd_of(dir), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
      return errno_code(errno);
    if (::fstat(fd_of(opened.handle), &then) != 0)
      return errno_code(errno);
    // Another object now has the name: nothing is removed, and the caller gets
    // device_or_resource_busy.
    if (now.st_dev != then.st_dev || now.st_ino != then.st_ino)
      return std::make_error_code(std::errc::device_or_resource_busy);
    // The kind found at open picks unlinkat's mode; a directory that is not empty fails with the
    // system's error rather than being emptied.
    const int flags = opened.kind == EntryKind::directory ? AT_REMOVEDIR : 0;
    if (::unlinkat(fd_of(dir), name.c_str(), flags) != 0)
      return errno_code(errno);
    return {};
  }

  void close(Handle handle) override { ::close(fd_of(handle)); }

 private:
  // Whether `name` in `dir` is still the object open as `handle`.
  static bool still_named(Handle dir, const std::filesystem::path& name, Handle handle) {
    struct stat named {};
    struct stat held {};
    return ::fstatat(fd_of(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd_of(handle), &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
  }
};

}  // namespace

// A function-local static is built on first use, and every caller shares the one instance.
DirectoryAccess& system_directories() {
  static PosixDirectories directories;
  return directories;
}

}  // namespace vt::os
