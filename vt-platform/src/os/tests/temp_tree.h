// Test helpers: a private directory tree removed at the end, and a file that cannot be removed.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace vt::os::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Makes `file` impossible to unlink until the returned lock goes: the immutable attribute where
// the file system has it (works as root), else a read-only parent directory (works when not
// root). Empty when neither applies.
class UnremovableLock {
 public:
  enum class Method { Immutable, ReadOnlyParent };
  UnremovableLock(std::filesystem::path path, Method method)
      : path_(std::move(path)), method_(method) {}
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
      std::filesystem::permissions(path_.parent_path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }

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
  return std::nullopt;
}

}  // namespace vt::os::testing
