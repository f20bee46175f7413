// Whether a file or folder could have been changed by someone other than the machine's
// administrators, decided from its owner and access list. Kept apart from the Win32 calls so the
// rule is tested on every platform with constructed identities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::os {

// Security identifiers in their string form ("S-1-5-18").
inline constexpr std::string_view SID_SYSTEM = "S-1-5-18";
inline constexpr std::string_view SID_ADMINISTRATORS = "S-1-5-32-544";
inline constexpr std::string_view SID_TRUSTED_INSTALLER =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr std::string_view SID_CREATOR_OWNER = "S-1-3-0";
inline constexpr std::string_view SID_OWNER_RIGHTS = "S-1-3-4";

// Access rights as an access entry carries them (winnt.h values).
inline constexpr std::uint32_t RIGHT_WRITE_DATA = 0x0002;        // FILE_WRITE_DATA / FILE_ADD_FILE
inline constexpr std::uint32_t RIGHT_APPEND_DATA = 0x0004;       // ... / FILE_ADD_SUBDIRECTORY
inline constexpr std::uint32_t RIGHT_DELETE_CHILD = 0x0040;      // FILE_DELETE_CHILD
inline constexpr std::uint32_t RIGHT_DELETE = 0x0001'0000;       // DELETE
inline constexpr std::uint32_t RIGHT_WRITE_DAC = 0x0004'0000;    // WRITE_DAC
inline constexpr std::uint32_t RIGHT_WRITE_OWNER = 0x0008'0000;  // WRITE_OWNER
inline constexpr std::uint32_t RIGHT_GENERIC_ALL = 0x1000'0000;  // GENERIC_ALL
inline constexpr std::uint32_t RIGHT_GENERIC_WRITE = 0x4000'0000;  // GENERIC_WRITE

// One entry of an access list.
struct AccessEntry {
  bool allows = true;         // an allow entry (deny entries grant nothing)
  bool inherit_only = false;  // applies to what is created inside, not to the object itself
  std::uint32_t mask = 0;
  std::string sid;
};

struct SecurityView {
  std::string owner_sid;
  bool has_access_list = true;  // false: a NULL access list, which lets everyone do anything
  std::vector<AccessEntry> entries;
};

enum class PathRole : std::uint8_t {
  file,          // the file read: nobody else may change its content, rights or owner
  folder_above,  // a folder on the way to it: nobody else may remove, rename or replace what
                 // lies in it, or change its rights or owner (adding new entries is harmless)
  owned,         // a folder of the program's own: nobody else may add to it either
};

// Why `view` lets someone other than SYSTEM, the Administrators group, TrustedInstaller or
// `also_trusted` (when given) change the object in its role ("owned by S-1-5-21-…", "writable by
// S-1-5-11"), or nothing when it does not.
std::optional<std::string> untrusted_because(const SecurityView& view, PathRole role,
                                             std::string_view also_trusted = {});

}  // namespace vt::os
