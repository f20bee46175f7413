/*
 * Reads a whole file into a string, but only when it is a regular on-disk file of at most
 * max_bytes, and optionally refuses links. It rejects devices, pipes and directories and checks
 * the declared size before reading. It then reads in 16 KiB chunks while enforcing the limit
 * again, since the file can change in between. Each failure comes back as a FileReadError with a
 * kind and, for system failures, the system error code.
 */
#include <windows.h>

#include <algorithm>
#include <array>

#include "base/windows_handles.h"
#include "os/regular_file.h"

namespace vt::os {
namespace {

vt::unexpected<FileReadError> failure(FileReadError::Kind kind, DWORD error = 0) {
  return vt::unexpected(FileReadError{kind, {static_cast<int>(error), std::system_category()}});
}

}  // namespace

vt::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes, LinkRule links) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  // With this flag a link is opened as itself, so its reparse attribute can be seen and refused
  // below; without it, the link's target is opened.
  if (links == LinkRule::refuse)
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const vt::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file)
    return failure(FileReadError::Kind::system, ::GetLastError());
  // A pipe or a device (a name such as CON or \\.\pipe\x) reads as no file does.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK)
    return failure(FileReadError::Kind::not_regular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info))
    return failure(FileReadError::Kind::system, ::GetLastError());
  if (links == LinkRule::refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return failure(FileReadError::Kind::link);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return failure(FileReadError::Kind::not_regular);
  // For example, a high part of 1 and a low part of 5 give 4294967301 bytes.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes)
    return failure(FileReadError::Kind::too_large);

  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  std::array<char, 16 * 1024> buffer{};
  for (;;) {
    // The size said is a hint (a file may grow): one byte past the limit tells.
    const auto wanted =
        static_cast<DWORD>(std::min<std::size_t>(buffer.size(), max_bytes + 1 - text.size()));
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer.data(), wanted, &count, nullptr))
      return failure(FileReadError::Kind::system, ::GetLastError());
    // A successful zero-byte read is the end of the file.
    if (count == 0)
      return text;
    text.append(buffer.data(), count);
    if (text.size() > max_bytes)
      return failure(FileReadError::Kind::too_large);
  }
}

}  // namespace vt::os
