/*
 * Tests untrusted_because, which judges a SecurityView together with a PathRole and one optional
 * extra trusted SID. It returns nullopt when only administration could change the object, and
 * otherwise a reason text. Each table row builds a view from the protective list, sometimes with
 * one or two extra entries, and pins the exact reason expected. Because the reasons are compared
 * as strings, their wording is part of what is tested.
 */
#include "os/security_verdict.h"

#include <gtest/gtest.h>

namespace vt::os {
namespace {

// A sample ordinary user SID, outside the built-in trusted owners.
constexpr std::string_view USER = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr std::string_view AUTHENTICATED_USERS = "S-1-5-11";
constexpr std::string_view USERS = "S-1-5-32-545";
constexpr std::uint32_t READ_EXECUTE = 0x0012'00A9;  // FILE_GENERIC_READ | FILE_EXECUTE
constexpr std::uint32_t MODIFY = 0x0013'01BF;        // what the "Modify" right grants
constexpr std::uint32_t FULL = 0x001F'01FF;          // FILE_ALL_ACCESS

// Builds an allow entry. An inherit_only entry applies only to objects created below the folder,
// not to the folder itself.
AccessEntry allow(std::string_view sid, std::uint32_t mask, bool inherit_only = false) {
  // Field order: allowed flag, inherit_only, access mask, SID.
  return {true, inherit_only, mask, std::string(sid)};
}

// What administrators create: SYSTEM and Administrators full, users read.
std::vector<AccessEntry> protective() {
  return {allow(SID_SYSTEM, FULL), allow(SID_ADMINISTRATORS, FULL), allow(USERS, READ_EXECUTE)};
}

struct VerdictCase {
  const char* name;
  // Owner SID, whether an access list is present, and its entries.
  SecurityView view;
  // The same right is judged by role: append on a folder above passes, but write and append data
  // on an owned folder fail.
  PathRole role;
  std::optional<std::string> reason;
  // Empty by default, so only the built-in SIDs are trusted; when a row sets USER, that user
  // passes as owner and as holder of FULL, but another SID with FULL still fails.
  std::string_view also_trusted = {};
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

class SecurityVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SecurityVerdict, OnlyAdministrationMayChangeIt) {
  EXPECT_EQ(untrusted_because(GetParam().view, GetParam().role, GetParam().also_trusted),
            GetParam().reason);
}

// Takes the list by value, so each row appends to its own copy of protective().
std::vector<AccessEntry> with(std::vector<AccessEntry> entries, AccessEntry extra) {
  entries.push_back(std::move(extra));
  return entries;
}

// In these rows an owner of administrators, SYSTEM or TrustedInstaller passes, another owner gives
// "owned by" plus its SID, an empty owner gives "owned by nobody", and no access list gives the
// no-access-list text. Allow entries granting modify, append, generic write, delete-child or
// write-DAC to another SID give "writable by" plus that SID. Deny entries, inherit-only entries on
// a folder above, and CREATOR OWNER and OWNER RIGHTS entries do not count.
INSTANTIATE_TEST_SUITE_P(
    Table, SecurityVerdict,
    ::testing::Values(
        VerdictCase{"AdminsFile",
                    {std::string(SID_ADMINISTRATORS), true, protective()},
                    PathRole::file,
                    std::nullopt},
        VerdictCase{"SystemAndTrustedInstallerOwn",
                    {std::string(SID_TRUSTED_INSTALLER), true, protective()},
                    PathRole::folder_above,
                    std::nullopt},
        VerdictCase{"UserOwnsIt",
                    {std::string(USER), true, protective()},
                    PathRole::file,
                    "owned by " + std::string(USER)},
        VerdictCase{"NoOwner", {"", true, protective()}, PathRole::file, "owned by nobody"},
        VerdictCase{"NullAccessList",
                    {std::string(SID_SYSTEM), false, {}},
                    PathRole::file,
                    "writable by everyone (no access list)"},
        VerdictCase{
            "UsersMayModifyTheFile",
            {std::string(SID_SYSTEM), true, with(protective(), allow(AUTHENTICATED_USERS, MODIFY))},
            PathRole::file,
            "writable by S-1-5-11"},
        VerdictCase{
            "UserMayAppendToTheFile",
            {std::string(SID_SYSTEM), true, with(protective(), allow(USER, RIGHT_APPEND_DATA))},
            PathRole::file,
            "writable by " + std::string(USER)},
        VerdictCase{
            "GenericWriteOnTheFile",
            {std::string(SID_SYSTEM), true, with(protective(), allow(USERS, RIGHT_GENERIC_WRITE))},
            PathRole::file,
            "writable by S-1-5-32-545"},
        // The drive's root: users may add folders to it, which changes nothing existing.
        VerdictCase{"UsersMayAddToAFolderAbove",
                    {std::string(SID_TRUSTED_INSTALLER), true,
                     with(with(protective(), allow(AUTHENTICATED_USERS, RIGHT_APPEND_DATA)),
                          allow(AUTHENTICATED_USERS, MODIFY, /*inherit_only=*/true))},
                    PathRole::folder_above,
                    std::nullopt},
        // ... but the same "Modify", inherited by a folder made in it, lets them rename it away.
        VerdictCase{"UsersMayModifyAFolderAbove",
                    {std::string(SID_ADMINISTRATORS), true,
                     with(protective(), allow(AUTHENTICATED_USERS, MODIFY))},
                    PathRole::folder_above,
                    "writable by S-1-5-11"},
        VerdictCase{"UserMayDeleteInAFolderAbove",
                    {std::string(SID_ADMINISTRATORS), true,
                     with(protective(), allow(USER, RIGHT_DELETE_CHILD))},
                    PathRole::folder_above,
                    "writable by " + std::string(USER)},
        VerdictCase{"UserMayChangeTheRights",
                    {std::string(SID_ADMINISTRATORS), true,
                     with(protective(), allow(USER, RIGHT_WRITE_DAC))},
                    PathRole::folder_above,
                    "writable by " + std::string(USER)},
        VerdictCase{"DenyEntriesGrantNothing",
                    {std::string(SID_ADMINISTRATORS), true,
                     with(protective(), AccessEntry{false, false, FULL, std::string(USER)})},
                    PathRole::file,
                    std::nullopt},
        VerdictCase{"CreatorOwnerAndOwnerRights",
                    {std::string(SID_ADMINISTRATORS), true,
                     with(with(protective(), allow(SID_CREATOR_OWNER, FULL)),
                          allow(SID_OWNER_RIGHTS, FULL))},
                    PathRole::file,
                    std::nullopt},
        // A folder of our own: readers are fine, but nobody else may add to it, as users may to
        // what is made in ProgramData without protection.
        VerdictCase{"OwnedFolderWithReaders",
                    {std::string(SID_SYSTEM), true, protective()},
                    PathRole::owned,
                    std::nullopt},
        VerdictCase{"UsersMayAddToAnOwnedFolder",
                    {std::string(SID_SYSTEM), true,
                     with(protective(), allow(USERS, RIGHT_WRITE_DATA | RIGHT_APPEND_DATA))},
                    PathRole::owned,
                    "writable by S-1-5-32-545"},
        // A development run's own user is as trusted as the administrators, and only then.
        VerdictCase{"OwnUserInADevelopmentRun",
                    {std::string(USER), true, with(protective(), allow(USER, FULL))},
                    PathRole::owned,
                    std::nullopt,
                    USER},
        VerdictCase{"AnotherUserInADevelopmentRun",
                    {std::string(USER), true, with(protective(), allow(AUTHENTICATED_USERS, FULL))},
                    PathRole::owned,
                    "writable by S-1-5-11",
                    USER}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vt::os
