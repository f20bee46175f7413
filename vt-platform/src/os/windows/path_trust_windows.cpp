#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

#include "os/error_text.h"
#include "os/path_trust.h"
#include "os/paths.h"
#include "os/security_verdict.h"
#include "os/text.h"

namespace vt::os {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text))
    return {};
  const std::unique_ptr<void, LocalFreer> owned(text);
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// The access list's entries as the verdict reads them. An allow entry of a kind this does not
// read (object and conditional entries, which files do not normally carry) counts as granting
// everything to an unknown identity.
std::vector<AccessEntry> entries_of(PACL list) {
  std::vector<AccessEntry> entries;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(list, i, &raw))
      continue;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    const bool inherit_only = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        entries.push_back(
            {true, inherit_only, ace->Mask, sid_text(const_cast<DWORD*>(&ace->SidStart))});
        break;
      }
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      case SYSTEM_AUDIT_ACE_TYPE:
      case SYSTEM_ALARM_ACE_TYPE:
        break;
      default:
        entries.push_back({true, inherit_only, 0xFFFF'FFFFu, "an entry of another kind"});
        break;
    }
  }
  return entries;
}

std::optional<std::string> judge(const std::filesystem::path& at, PathRole role) {
  // The object itself, never what a link there points to.
  HANDLE opened = ::CreateFileW(
      at.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE)
    return "cannot be examined: " + error_text(last_error());
  const UniqueHandle handle(opened);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return std::string("is a link");
  }
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &list, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    return "cannot be examined: " +
           error_text(std::error_code(static_cast<int>(status), std::system_category()));
  }
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SecurityView view;
  view.owner_sid = sid_text(owner);
  view.has_access_list = list != nullptr;
  if (list != nullptr)
    view.entries = entries_of(list);
  if (auto reason = untrusted_because(view, role))
    return "is " + *reason;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> untrusted_path_because(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path at = std::filesystem::absolute(file, error);
  if (error)
    return path_text(file) + " cannot be placed: " + error_text(error);
  for (PathRole role = PathRole::file;; role = PathRole::folder_above) {
    if (auto reason = judge(at, role))
      return path_text(at) + " " + *reason;
    std::filesystem::path parent = at.parent_path();
    if (parent.empty() || parent == at)
      return std::nullopt;
    at = std::move(parent);
  }
}

}  // namespace vt::os
