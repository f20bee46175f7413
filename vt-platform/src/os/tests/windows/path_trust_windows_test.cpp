#include "os/path_trust.h"

#include <gtest/gtest.h>

#include "os/paths.h"
#include "os/tests/temp_tree.h"

namespace vt::os {
namespace {

// What Wine or Windows report for files a test makes is the test user's, never the
// administrators' alone; the verdict's rule itself is tested on constructed identities.
TEST(PathTrust, AFileTheUserMadeIsNotAdministratorsAlone) {
  testing::TempTree tree;
  const auto file = tree.path() / "config.json";
  testing::write_file(file, "{}");
  const auto reason = untrusted_path_because(file);
  ASSERT_TRUE(reason.has_value());
  // Named: the file, or a folder above it (an administrator's file in a user's folder).
  const std::string named = reason->substr(0, reason->find(" is "));
  EXPECT_EQ(path_text(file).rfind(named, 0), 0U) << *reason;
}

TEST(PathTrust, AMissingFileCannotBeExamined) {
  testing::TempTree tree;
  const auto missing = tree.path() / "missing.json";
  const auto reason = untrusted_path_because(missing);
  ASSERT_TRUE(reason.has_value());
  EXPECT_EQ(reason->rfind(path_text(missing) + " cannot be examined: ", 0), 0U) << *reason;
}

}  // namespace
}  // namespace vt::os
