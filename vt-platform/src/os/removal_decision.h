// How Windows cleanup removes one directory entry, decided from what the listing says about it.
// Kept apart from the Win32 calls so the rule is tested on every platform.
#pragma once

#include <cstdint>

namespace vt::os {

enum class RemovalKind : std::uint8_t {
  tree,            // a real directory: its contents, then itself
  directory_link,  // a directory symbolic link or junction: only the link (RemoveDirectoryW)
  file,            // a file or a file link: only the entry (DeleteFileW)
};

inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;       // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
// Bit 29 of a reparse tag: the point names another entry (IsReparseTagNameSurrogate).
inline constexpr std::uint32_t TAG_NAME_SURROGATE = 0x20000000;

// `attributes` and `reparse_tag` as WIN32_FIND_DATAW has them (dwFileAttributes, dwReserved0;
// the tag means something only with the reparse-point attribute). A directory that is a reparse
// point of another kind (not a link, e.g. a deduplicated or cloud-backed directory) is still a
// real directory and is emptied.
constexpr RemovalKind removal_kind(std::uint32_t attributes, std::uint32_t reparse_tag) noexcept {
  if ((attributes & ATTRIBUTE_DIRECTORY) == 0)
    return RemovalKind::file;
  if ((attributes & ATTRIBUTE_REPARSE_POINT) != 0 && (reparse_tag & TAG_NAME_SURROGATE) != 0)
    return RemovalKind::directory_link;
  return RemovalKind::tree;
}

}  // namespace vt::os
