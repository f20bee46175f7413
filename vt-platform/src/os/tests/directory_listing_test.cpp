/*
 * Checks DirectoryListing on a temporary tree. open names a directory, and next() hands out one
 * entry at a time, either a name or an error, until it returns nothing. Only direct children are
 * listed.
 */
#include "os/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/tests/temp_tree.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(DirectoryListing, NamesEveryDirectEntryOnceAndNothingElse) {
  TempTree tree;
  testing::write_file(tree.path() / "a file", "x");
  fs::create_directories(tree.path() / "sub" / "deeper");
  testing::write_file(tree.path() / "sub" / "inside", "x");

  auto listing = DirectoryListing::open(tree.path());
  ASSERT_TRUE(listing) << listing.error().message();
  std::vector<std::string> names;
  while (auto entry = listing->next()) {
    ASSERT_TRUE(*entry) << entry->error().message();
    names.push_back((*entry)->string());
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a file", "sub"}));
  // Once the listing is used up, next() goes on returning nothing.
  EXPECT_FALSE(listing->next());
}

TEST(DirectoryListing, MissingDirectoryIsAnError) {
  TempTree tree;
  EXPECT_FALSE(DirectoryListing::open(tree.path() / "missing"));
}

}  // namespace
}  // namespace vt::os
