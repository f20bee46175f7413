/*
 * Checks on a real folder that take_back replaces an access list open to everyone with the
 * protective one. The verdict first reports a reason, take_back returns that same reason, and
 * afterwards the verdict finds nothing.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <sddl.h>

#include "os/directory_access.h"
#include "os/process.h"
#include "os/security_verdict.h"
#include "os/tests/temp_tree.h"
#include "os/windows/security_view.h"

namespace vt::os {
namespace {

// A folder everyone may change, as one made by a user in ProgramData may be.
bool make_open_folder(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  // The descriptor applies only at creation; FALSE keeps the returned handle from being inherited.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = ::CreateDirectoryW(path.c_str(), &attributes) != 0;
  ::LocalFree(descriptor);
  return made;
}

// A reason string means untrusted, and a folder whose security cannot be read counts as untrusted
// too.
std::optional<std::string> verdict(DirectoryAccess::Handle handle) {
  const auto view = security_view_of(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)));
  if (!view)
    return "cannot be examined: " + view.error().message();
  return untrusted_because(*view, PathRole::owned, own_user_sid());
}

TEST(TakeBackWindows, FolderEveryoneMayChangeBecomesOursAlone) {
  testing::TempTree tree;
  const std::filesystem::path folder = tree.path() / "open";
  ASSERT_TRUE(make_open_folder(folder));
  DirectoryAccess& access = system_directories();
  auto opened = access.open(folder);
  ASSERT_TRUE(opened) << opened.error().message();
  const OpenEntry held(access, *opened);
  // With no reason before the change, there would be nothing to take back.
  if (!verdict(held.handle()))
    GTEST_SKIP() << "this system does not keep the access list it was given";

  auto was = access.take_back(held.handle());
  ASSERT_TRUE(was) << was.error().message();
  // take_back returns the verdict it found before rewriting.
  EXPECT_EQ(*was, "writable by S-1-1-0");
  EXPECT_EQ(verdict(held.handle()), std::nullopt);
}

}  // namespace
}  // namespace vt::os
