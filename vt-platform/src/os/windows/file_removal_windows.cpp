/*
 * Removes a file-system entry on Windows, including a real directory with everything under it,
 * without following links. remove_entry reads the entry's attributes once through a find call, and
 * remove_found picks how to remove it from those attributes and the reparse tag. For a tree,
 * remove_tree lists the children, removes each the same way, then removes the directory itself.
 * Failures do not stop the walk: the first error met is the one returned, so as much as possible
 * gets removed.
 */
#include <windows.h>

#include <string>

#include "os/file_removal.h"
#include "os/removal_decision.h"

namespace vt::os {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Records only the first error; later ones are dropped so the caller sees the earliest cause.
void keep_first(std::error_code& first, std::error_code error) {
  if (!first && error)
    first = error;
}

// removal_kind is given raw attribute and tag values, so its constants must match the system's
// bits.
static_assert(ATTRIBUTE_DIRECTORY == FILE_ATTRIBUTE_DIRECTORY);
static_assert(ATTRIBUTE_REPARSE_POINT == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(TAG_NAME_SURROGATE) &&
              IsReparseTagNameSurrogate(IO_REPARSE_TAG_SYMLINK) &&
              IsReparseTagNameSurrogate(IO_REPARSE_TAG_MOUNT_POINT));

std::error_code delete_file(const std::wstring& path, DWORD attributes) {
  if (::DeleteFileW(path.c_str()))
    return {};
  // A read-only file refuses deletion with access denied; only then is the read-only bit cleared
  // and the delete retried, and if either step fails, that step's error is what last_error
  // reports.
  if (::GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
      ::DeleteFileW(path.c_str())) {
    return {};
  }
  return last_error();
}

std::error_code remove_found(const std::wstring& path, const WIN32_FIND_DATAW& data);

std::error_code remove_tree(const std::wstring& path) {
  std::error_code first;
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = path + L"\\*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    keep_first(first, last_error());
  } else {
    do {
      const std::wstring name = data.cFileName;
      // The pattern also lists the directory itself and its parent; recursing into them would
      // climb out of the tree.
      if (name == L"." || name == L"..")
        continue;
      keep_first(first, remove_found(path + L"\\" + name, data));
    } while (::FindNextFileW(find, &data));
    // FindNextFileW ending with ERROR_NO_MORE_FILES is the normal end; any other code means the
    // listing stopped early.
    if (::GetLastError() != ERROR_NO_MORE_FILES)
      keep_first(first, last_error());
    ::FindClose(find);
  }
  // Tried even after child failures; on a directory left non-empty it fails, and that error counts
  // only if none came first.
  if (!::RemoveDirectoryW(path.c_str()))
    keep_first(first, last_error());
  return first;
}

std::error_code remove_found(const std::wstring& path, const WIN32_FIND_DATAW& data) {
  // dwReserved0 holds the reparse tag when the reparse-point attribute is set.
  switch (removal_kind(data.dwFileAttributes, data.dwReserved0)) {
    case RemovalKind::tree:
      return remove_tree(path);
    case RemovalKind::directory_link:
      // Only the link goes; RemoveDirectoryW never follows it.
      if (!::RemoveDirectoryW(path.c_str()))
        return last_error();
      return {};
    case RemovalKind::file:
      break;
  }
  return delete_file(path, data.dwFileAttributes);
}

}  // namespace

std::error_code remove_entry(const std::filesystem::path& entry) {
  const std::wstring path = entry.native();
  WIN32_FIND_DATAW data{};
  // With no wildcard, the search matches this one name, so the find data describes the entry
  // itself, not a link's target.
  HANDLE find =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE)
    return last_error();
  ::FindClose(find);
  return remove_found(path, data);
}

}  // namespace vt::os
