/*
 * Tests rooted_path and process_arguments. rooted_path puts VT_ROOT in front of an absolute path
 * only when the variable is set and not empty. The first entry of process_arguments must name the
 * test program.
 */
#include "os/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "os/process.h"

namespace vt::os {
namespace {

TEST(RootedPath, PrefixesOnlyWhenVtRootIsSet) {
  // The environment is shared by the whole process, so VT_ROOT is unset at the start and again at
  // the end to keep other tests unaffected.
  ASSERT_EQ(::unsetenv("VT_ROOT"), 0);
  EXPECT_EQ(rooted_path("/etc/vantorine/config.json"), "/etc/vantorine/config.json");
  ASSERT_EQ(::setenv("VT_ROOT", "", 1), 0);
  EXPECT_EQ(rooted_path("/etc/vantorine/config.json"), "/etc/vantorine/config.json");
  ASSERT_EQ(::setenv("VT_ROOT", "/tmp/tree", 1), 0);
  EXPECT_EQ(rooted_path("/etc/vantorine/config.json"), "/tmp/tree/etc/vantorine/config.json");
  EXPECT_EQ(path_text(rooted_path("/var/cache/x")), "/tmp/tree/var/cache/x");
  ASSERT_EQ(::unsetenv("VT_ROOT"), 0);
}

TEST(ProcessArguments, ProgramPathFirst) {
  const auto args = process_arguments();
  ASSERT_FALSE(args.empty());
  // The program path is expected to contain the test binary's name, vt_os_test.
  EXPECT_NE(args.front().find("vt_os_test"), std::string::npos);
}

}  // namespace
}  // namespace vt::os
