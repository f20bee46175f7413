/*
 * Tests remove_entry on Windows in a temporary tree: whole trees and plain and read-only files are
 * removed, a file held open reports the sharing error while its siblings still go, and a missing
 * path is an error. An empty error_code is success, so EXPECT_FALSE marks a removal that worked.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "os/file_removal.h"
#include "os/tests/temp_tree.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;
using testing::write_file;

TEST(RemoveEntry, TreesFilesAndReadOnlyFilesGo) {
  TempTree tree;
  fs::create_directories(tree.path() / "Default" / "Cache");
  write_file(tree.path() / "Default" / "Cache" / "data_0", "x");
  write_file(tree.path() / "Default" / "locked", "x");
  // Read-only is set on purpose, because remove_entry must delete it anyway.
  ASSERT_TRUE(
      ::SetFileAttributesW((tree.path() / "Default" / "locked").c_str(), FILE_ATTRIBUTE_READONLY));
  write_file(tree.path() / "Local State", "{}");

  EXPECT_FALSE(remove_entry(tree.path() / "Default"));
  EXPECT_FALSE(remove_entry(tree.path() / "Local State"));
  EXPECT_TRUE(fs::is_empty(tree.path()));
}

TEST(RemoveEntry, AFileInUseIsReportedAndTheRestOfItsTreeGoes) {
  TempTree tree;
  fs::create_directories(tree.path() / "in_use");
  write_file(tree.path() / "in_use" / "held", "x");
  write_file(tree.path() / "in_use" / "free", "x");
  {
    // While the lock lives, held cannot go, yet the call still removes free and returns
    // ERROR_SHARING_VIOLATION.
    const auto lock = testing::make_unremovable(tree.path() / "in_use" / "held");
    ASSERT_TRUE(lock.has_value());
    const std::error_code error = remove_entry(tree.path() / "in_use");
    EXPECT_EQ(error, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()))
        << error.message();
    EXPECT_TRUE(fs::exists(tree.path() / "in_use" / "held"));
    EXPECT_FALSE(fs::exists(tree.path() / "in_use" / "free"));
  }
  // The lock ended at the brace above, so a second call removes the rest.
  EXPECT_FALSE(remove_entry(tree.path() / "in_use"));
  EXPECT_FALSE(fs::exists(tree.path() / "in_use"));
}

TEST(RemoveEntry, AMissingEntryIsAnError) {
  TempTree tree;
  EXPECT_EQ(remove_entry(tree.path() / "absent"),
            std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
}

}  // namespace
}  // namespace vt::os
