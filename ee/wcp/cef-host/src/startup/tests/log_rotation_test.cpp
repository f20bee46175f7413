/*
 * Checks rotate_log with a 10-byte limit. A log larger than the limit moves to browser.log.1,
 * replacing any older copy there, while a log exactly at the limit, or no log at all, leaves both
 * files as they were.
 */
#include "startup/log_rotation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vt::cef_host {
namespace {

namespace fs = std::filesystem;

// Returns nullopt when the file can't be opened, so the expected state can tell a missing file
// from an empty one in a single comparison.
std::optional<std::string> content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(LogRotation, RotatesOnlyALogPastItsSize) {
  struct Case {
    const char* what;
    std::optional<std::string> log, previous;              // before
    std::optional<std::string> log_after, previous_after;  // after
  };
  // Eleven bytes, one past the limit of 10 given to rotate_log below; the "at the size" case uses
  // exactly ten.
  const std::string big(11, 'n');
  const std::vector<Case> cases = {
      {"past the size", big, std::nullopt, std::nullopt, big},
      {"past the size, an older one replaced", big, "old", std::nullopt, big},
      {"at the size", "0123456789", "old", "0123456789", "old"},
      {"no log", std::nullopt, "old", std::nullopt, "old"},
  };
  const fs::path dir = fs::temp_directory_path() / "vt_log_rotation_test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, so files left by the previous case can't leak into
    // it.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "browser.log";
    if (c.log)
      write(log, *c.log);
    if (c.previous)
      write(dir / "browser.log.1", *c.previous);
    EXPECT_FALSE(rotate_log(log, 10));
    EXPECT_EQ(content(log), c.log_after);
    EXPECT_EQ(content(dir / "browser.log.1"), c.previous_after);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vt::cef_host
