/*
 * Reads a file object's owner and discretionary access list through a handle and turns them into a
 * SecurityView of string identities and allow entries. security_view_of fetches the descriptor,
 * which the system allocates and LocalFreer releases, and entries_of walks the list. Allow entries
 * keep their mask and inherit-only flag, while deny, audit and alarm entries are left out. Any
 * other kind is kept as an allow-everything entry under a placeholder name.
 */
#include "os/windows/security_view.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace vt::os {
namespace {

// Deleter for memory the system hands back to be freed with LocalFree, so unique_ptr frees it on
// every return path.
struct LocalFreer {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// An absent or unconvertible identifier becomes an empty string rather than an error.
std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text))
    return {};
  const std::unique_ptr<void, LocalFreer> owned(text);
  return vt::utf8::from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// An allow entry of a kind this does not read (object and conditional entries, which files do
// not normally carry) counts as granting everything to an unknown identity.
std::vector<AccessEntry> entries_of(PACL list) {
  std::vector<AccessEntry> entries;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* raw = nullptr;
    // An entry that cannot be fetched is skipped.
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

}  // namespace

vt::expected<SecurityView, std::error_code> security_view_of(HANDLE handle) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(handle, SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &list, nullptr, &descriptor);
  if (status != ERROR_SUCCESS)
    return vt::unexpected(std::error_code(static_cast<int>(status), std::system_category()));
  const std::unique_ptr<void, LocalFreer> owned(descriptor);
  SecurityView view;
  view.owner_sid = sid_text(owner);
  // A null list means there is no access list at all, which is not the same as an empty one; the
  // flag keeps the two apart for the verdict.
  view.has_access_list = list != nullptr;
  if (list != nullptr)
    view.entries = entries_of(list);
  return view;
}

}  // namespace vt::os
