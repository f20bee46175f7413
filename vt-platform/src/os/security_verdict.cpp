/*
 * Judges a Windows security descriptor view. The owner must be SYSTEM, Administrators,
 * TrustedInstaller or the caller's extra SID, and no allowing, effective access entry may give any
 * other SID a right that can change the object in its role. The first failure found is returned as
 * the reason.
 */
#include "os/security_verdict.h"

#include <algorithm>
#include <array>

namespace vt::os {
namespace {

bool is_trusted(std::string_view sid, std::string_view also_trusted) {
  constexpr std::array trusted{SID_SYSTEM, SID_ADMINISTRATORS, SID_TRUSTED_INSTALLER};
  // An empty also_trusted adds nobody.
  return std::ranges::find(trusted, sid) != trusted.end() ||
         (!also_trusted.empty() && sid == also_trusted);
}

// Entries for these grant nothing to anyone but a trusted owner: CREATOR OWNER only ever
// matters for what is created inside, OWNER RIGHTS is the owner, checked first.
bool grants_to_owner_only(std::string_view sid) {
  return sid == SID_CREATOR_OWNER || sid == SID_OWNER_RIGHTS;
}

// Example: an entry granting another SID only RIGHT_WRITE_DATA passes for a folder_above, which
// has no write rights in its set, but fails for a file or an owned folder.
std::uint32_t dangerous_rights(PathRole role) {
  constexpr std::uint32_t always =
      RIGHT_DELETE | RIGHT_WRITE_DAC | RIGHT_WRITE_OWNER | RIGHT_GENERIC_ALL;
  constexpr std::uint32_t writing = RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_GENERIC_WRITE;
  switch (role) {
    case PathRole::file:
      return always | writing;
    case PathRole::folder_above:
      return always | RIGHT_DELETE_CHILD;
    case PathRole::owned:
      break;
  }
  // owned, and any other role value, gets the full set.
  return always | writing | RIGHT_DELETE_CHILD;
}

}  // namespace

std::optional<std::string> untrusted_because(const SecurityView& view, PathRole role,
                                             std::string_view also_trusted) {
  // Example: owner "S-1-5-11" gives "owned by S-1-5-11", and an empty owner reads "owned by
  // nobody".
  if (!is_trusted(view.owner_sid, also_trusted))
    return "owned by " + (view.owner_sid.empty() ? std::string("nobody") : view.owner_sid);
  // A view without an access list lets anyone in, which the reason reports.
  if (!view.has_access_list)
    return std::string("writable by everyone (no access list)");
  const std::uint32_t dangerous = dangerous_rights(role);
  for (const AccessEntry& entry : view.entries) {
    // Deny entries, inherit-only entries (which apply only to children) and entries with no
    // dangerous right are skipped, and the first remaining entry for an untrusted SID decides.
    if (!entry.allows || entry.inherit_only || (entry.mask & dangerous) == 0)
      continue;
    if (is_trusted(entry.sid, also_trusted) || grants_to_owner_only(entry.sid))
      continue;
    return "writable by " + entry.sid;
  }
  return std::nullopt;
}

}  // namespace vt::os
