/*
 * Tests remove_entry on a temporary tree, where an empty error code means success. Each test works
 * under "root". SetUp puts a file under "outside/kept" that no test may remove, and
 * expect_outside_untouched checks it survived removals that pass links pointing there.
 */
#include "os/file_removal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_tree.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;

class RemoveEntry : public ::testing::Test {
 protected:
  vt::os::testing::TempTree tree_;
  fs::path root_ = tree_.path() / "root";
  fs::path outside_ = tree_.path() / "outside";

  void SetUp() override {
    fs::create_directories(root_);
    fs::create_directories(outside_ / "kept");
    vt::os::testing::write_file(outside_ / "kept" / "file", "keep me");
  }

  void expect_outside_untouched() { EXPECT_TRUE(fs::exists(outside_ / "kept" / "file")); }
};

TEST_F(RemoveEntry, FileGoes) {
  vt::os::testing::write_file(root_ / "a", "x");
  EXPECT_FALSE(remove_entry(root_ / "a"));
  // symlink_status is used so that a link left behind still counts as existing, instead of being
  // judged by its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "a")));
}

TEST_F(RemoveEntry, TreeGoesButLinksInsideItAreNotFollowed) {
  fs::create_directories(root_ / "tree" / "deep" / "deeper");
  vt::os::testing::write_file(root_ / "tree" / "deep" / "deeper" / "f", "x");
  vt::os::testing::write_file(root_ / "tree" / "g", "y");
  fs::create_directory_symlink(outside_, root_ / "tree" / "deep" / "link_to_outside");
  fs::create_symlink(outside_ / "kept" / "file", root_ / "tree" / "file_link");
  // The tree holds a directory link and a file link into outside, plus a dangling link. Removal
  // must delete the links themselves and leave their targets.
  fs::create_symlink(root_ / "nowhere", root_ / "tree" / "dangling");

  EXPECT_FALSE(remove_entry(root_ / "tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
  expect_outside_untouched();
}

TEST_F(RemoveEntry, DirectoryLinkRemovesOnlyTheLink) {
  fs::create_directory_symlink(outside_, root_ / "link");
  EXPECT_FALSE(remove_entry(root_ / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  expect_outside_untouched();
}

TEST_F(RemoveEntry, MissingEntryIsAnError) {
  EXPECT_EQ(remove_entry(root_ / "missing"), std::errc::no_such_file_or_directory);
}

TEST_F(RemoveEntry, UnremovableFileFailsTheTreeButTheRestGoes) {
  fs::create_directories(root_ / "tree" / "locked");
  vt::os::testing::write_file(root_ / "tree" / "locked" / "held", "x");
  vt::os::testing::write_file(root_ / "tree" / "other", "y");
  const auto lock = vt::os::testing::make_unremovable(root_ / "tree" / "locked" / "held");
  // With no platform means to lock a file, the test is skipped.
  if (!lock)
    GTEST_SKIP() << "no way to make a file unremovable here";

  // The tree as a whole reports an error, yet the sibling "other" is still removed. remove_entry
  // carries on past the held file instead of stopping at the first failure.
  EXPECT_TRUE(remove_entry(root_ / "tree"));
  EXPECT_TRUE(fs::exists(root_ / "tree" / "locked" / "held"));
  EXPECT_FALSE(fs::exists(root_ / "tree" / "other"));
}

}  // namespace
}  // namespace vt::os
