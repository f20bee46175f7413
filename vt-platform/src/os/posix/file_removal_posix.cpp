/*
 * Removes a file, or a directory tree by path, descending through directory descriptors opened
 * with O_NOFOLLOW, so a link met inside is removed as an entry and never followed. A failure does
 * not stop the walk: the first error is kept and returned after everything else removable is gone.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/file_removal.h"

namespace vt::os {
namespace {

std::error_code errno_code(int value) {
  return {value, std::generic_category()};
}

void keep_first(std::error_code& first, std::error_code error) {
  if (!first && error)
    first = error;
}

// Empties the directory open as `dir_fd` (which this takes over). Works on descriptors only,
// opened with O_NOFOLLOW, so a link swapped in during removal is never followed.
std::error_code empty_directory(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    const std::error_code error = errno_code(errno);
    ::close(dir_fd);
    return error;
  }
  std::error_code first;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      keep_first(first, errno == 0 ? std::error_code{} : errno_code(errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;

    // Unlink is tried first because it removes anything but a directory; for a directory Linux
    // reports EISDIR and other systems EPERM, and only those errors lead to the directory path.
    if (::unlinkat(dirfd(dir), name.c_str(), 0) == 0)
      continue;
    if (errno != EISDIR && errno != EPERM) {
      keep_first(first, errno_code(errno));
      continue;
    }
    // Saved because openat overwrites errno.
    const int unlink_error = errno;
    const int child =
        ::openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child == -1) {
      // Not a directory after all: the unlink failure was the real answer.
      keep_first(first, errno_code(errno == ENOTDIR || errno == ELOOP ? unlink_error : errno));
      continue;
    }
    // Recursion goes as deep as the tree, holding one open descriptor per level.
    keep_first(first, empty_directory(child));
    if (::unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0)
      keep_first(first, errno_code(errno));
  }
  ::closedir(dir);
  return first;
}

}  // namespace

std::error_code remove_entry(const std::filesystem::path& entry) {
  struct stat status {};
  if (::lstat(entry.c_str(), &status) != 0)
    return errno_code(errno);
  // lstat makes a link at the top count as a non-directory, so the link is unlinked, not its
  // target.
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(entry.c_str()) != 0)
      return errno_code(errno);
    return {};
  }
  const int dir_fd = ::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd == -1)
    return errno_code(errno);
  // empty_directory takes over dir_fd and closes it; rmdir then removes the directory by name.
  std::error_code first = empty_directory(dir_fd);
  if (::rmdir(entry.c_str()) != 0)
    keep_first(first, errno_code(errno));
  return first;
}

}  // namespace vt::os
