// Test helpers: a private directory tree removed at the end, and a file that cannot be removed.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vt::os::testing {

// Makes a fresh, uniquely named folder under the system temp directory and removes it with all it
// holds on destruction; path() stays empty when creation fails.
class TempTree {
 public:
  TempTree() {
#ifdef _WIN32
    std::random_device random;
    // Up to 16 random names are tried; create_directory returns false when the name already
    // exists, so a clash just moves on to the next attempt.
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      auto candidate =
          std::filesystem::temp_directory_path() / ("vt-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error))
        path_ = std::move(candidate);
    }
#else
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
    // string, and makes the folder with owner-only access.
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
#endif
  }
  ~TempTree() {
    std::error_code ignored;
    // The error is ignored so that destruction never throws.
    std::filesystem::remove_all(path_, ignored);
  }
  // Not copyable, so two objects never remove the same folder.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  // Creates or truncates the file; a failure to open or write is silent.
  std::ofstream(path, std::ios::binary) << content;
}

#ifdef _WIN32
// Keeps `file` open without delete sharing, so that deleting it fails until the lock goes.
class UnremovableLock {
 public:
  // Takes ownership of the handle and closes it on destruction.
  explicit UnremovableLock(HANDLE handle) : handle_(handle) {}
  // The moved-from lock is left holding INVALID_HANDLE_VALUE, so only one object closes the
  // handle.
  UnremovableLock(UnremovableLock&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UnremovableLock& operator=(UnremovableLock&&) = delete;
  ~UnremovableLock() {
    if (handle_ != INVALID_HANDLE_VALUE)
      ::CloseHandle(handle_);
  }

 private:
  HANDLE handle_;
};

inline std::optional<UnremovableLock> make_unremovable(const std::filesystem::path& file) {
  // The share mode leaves out FILE_SHARE_DELETE, so a delete of the file is refused while this
  // handle is open.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::nullopt;
  return UnremovableLock(handle);
}
#else
// Makes `file` impossible to unlink until the returned lock goes: the immutable attribute where
// the file system has it (works as root), else a read-only parent directory (works when not
// root). Empty when neither applies.
class UnremovableLock {
 public:
  enum class Method { Immutable, ReadOnlyParent };
  UnremovableLock(std::filesystem::path path, Method method)
      : path_(std::move(path)), method_(method) {}
  // The moved-from lock gets an empty path, which the destructor treats as nothing to undo.
  UnremovableLock(UnremovableLock&& other) noexcept
      : path_(std::exchange(other.path_, {})), method_(other.method_) {}
  UnremovableLock& operator=(UnremovableLock&&) = delete;
  ~UnremovableLock() {
    if (path_.empty())
      return;
    if (method_ == Method::Immutable) {
      set_immutable(path_, false);
    } else {
      std::error_code ignored;
      // Adds the owner's read, write and execute bits back to the parent, undoing the read-only
      // replace done in make_unremovable.
      std::filesystem::permissions(path_.parent_path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }

  // Reads the inode flags, sets or clears only the immutable bit, and writes them back. Returns
  // false when the file cannot be opened or either ioctl fails, as on a file system without these
  // flags or without the privilege to set them.
  static bool set_immutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
      return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

 private:
  std::filesystem::path path_;
  Method method_;
};

inline std::optional<UnremovableLock> make_unremovable(const std::filesystem::path& file) {
  // Immutable is tried first. Failing that, and only when not running as root, the parent is
  // reduced to owner read and execute, so no entry can be unlinked from it; root is skipped
  // because it can unlink regardless of those bits.
  if (UnremovableLock::set_immutable(file, true)) {
    return UnremovableLock(file, UnremovableLock::Method::Immutable);
  }
  if (::geteuid() != 0) {
    std::error_code error;
    std::filesystem::permissions(
        file.parent_path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace, error);
    if (!error)
      return UnremovableLock(file, UnremovableLock::Method::ReadOnlyParent);
  }
  // Neither method applied, so the caller gets no lock.
  return std::nullopt;
}
#endif

}  // namespace vt::os::testing
