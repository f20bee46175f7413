/*
 * Decides whether a path can be trusted by checking the object at the path and then each folder
 * above it, up to the root. Each step opens the object itself with read-control access only,
 * refuses name-surrogate reparse points, and passes the owner and access list to
 * untrusted_because. The first reason found, prefixed with the path it applies to, is the answer;
 * nullopt means every level passed.
 */
#include <windows.h>

#include <memory>
#include <string>

#include "base/windows_handles.h"
#include "os/error_text.h"
#include "os/path_trust.h"
#include "os/paths.h"
#include "os/security_verdict.h"
#include "os/windows/security_view.h"

namespace vt::os {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::optional<std::string> judge(const std::filesystem::path& at, PathRole role) {
  // The object itself, never what a link there points to.
  const vt::UniqueHandle handle(::CreateFileW(
      at.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle)
    return "cannot be examined: " + error_text(last_error());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // If the tag cannot be read, the check goes on to the security view rather than failing.
  if (::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return std::string("is a link");
  }
  const auto view = security_view_of(handle.get());
  if (!view)
    return "cannot be examined: " + error_text(view.error());
  if (auto reason = untrusted_because(*view, role))
    return "is " + *reason;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> untrusted_path_because(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path at = std::filesystem::absolute(file, error);
  if (error)
    return path_text(file) + " cannot be placed: " + error_text(error);
  // The first pass judges the file itself; every later pass judges a folder above it under the
  // folder rule.
  for (PathRole role = PathRole::file;; role = PathRole::folder_above) {
    if (auto reason = judge(at, role))
      return path_text(at) + " " + *reason;
    std::filesystem::path parent = at.parent_path();
    // At the root, parent_path gives back the same path or an empty one, which ends the climb.
    if (parent.empty() || parent == at)
      return std::nullopt;
    at = std::move(parent);
  }
}

}  // namespace vt::os
