// Reading a small file whole, judged by what was opened rather than by its name: a FIFO, a
// device, a file whose read would wait, or one without end is refused, never waited on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/expected.h"

namespace vt::os {

enum class LinkRule : std::uint8_t {
  follow,  // the path is someone else's to point elsewhere (an administrator's configuration)
  refuse,  // a name in a folder of the program's own: a link there is never followed
};

struct FileReadError {
  enum class Kind : std::uint8_t {
    system,       // the system could not open or read it (`error`); a read that would wait too
    link,         // a link, under LinkRule::refuse
    not_regular,  // a FIFO, a device, a socket, a folder
    too_large,    // more than the caller's limit
  };
  Kind kind = Kind::system;
  std::error_code error;

  // "not a regular file", "a link", "file too large", or the system's text.
  std::string text() const;
};

// The content of the regular file at `path` when it holds at most `max_bytes`. Opened without
// waiting (POSIX: O_NONBLOCK, O_NOCTTY; O_NOFOLLOW under LinkRule::refuse; Windows: a disk file
// only, its reparse point opened itself under LinkRule::refuse) and checked on the open handle,
// so nothing put at the name after a look is read. Reads stop one byte past the limit.
vt::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes, LinkRule links);

}  // namespace vt::os
