#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/unique_fd.h"
#include "os/regular_file.h"

namespace vt::os {
namespace {

vt::unexpected<FileReadError> failure(FileReadError::Kind kind, int error = 0) {
  return vt::unexpected(FileReadError{kind, {error, std::generic_category()}});
}

}  // namespace

vt::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes, LinkRule links) {
  // Non-blocking: opening a FIFO does not wait for a writer, and a read that would wait (a FIFO
  // swapped in after the open's checks, a file such as /proc/kmsg) fails instead.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == LinkRule::refuse)
    flags |= O_NOFOLLOW;
  const vt::UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) {
    const int error = errno;
    if (error == ELOOP && links == LinkRule::refuse)
      return failure(FileReadError::Kind::link);
    return failure(FileReadError::Kind::system, error);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return failure(FileReadError::Kind::system, errno);
  if (!S_ISREG(info.st_mode))
    return failure(FileReadError::Kind::not_regular);
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes)
    return failure(FileReadError::Kind::too_large);

  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 16 * 1024> buffer{};
  for (;;) {
    // The size said is a hint (a file may grow, /proc's say 0): one byte past the limit tells.
    const std::size_t wanted = std::min(buffer.size(), max_bytes + 1 - text.size());
    const ssize_t count = ::read(fd.get(), buffer.data(), wanted);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return failure(FileReadError::Kind::system, errno);
    if (count == 0)
      return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
    if (text.size() > max_bytes)
      return failure(FileReadError::Kind::too_large);
  }
}

}  // namespace vt::os
