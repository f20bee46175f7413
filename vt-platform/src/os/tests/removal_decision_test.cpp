/*
 * Checks removal_kind, which maps an entry's attribute bits and reparse tag to a way of removing
 * it. In these rows, a directory that is a symbolic link or junction is removed as a link, other
 * directories, including dedup and cloud reparse points, as trees, and every non-directory as a
 * file.
 */
#include "os/removal_decision.h"

#include <gtest/gtest.h>

namespace vt::os {
namespace {

constexpr std::uint32_t READONLY = 0x1;            // FILE_ATTRIBUTE_READONLY
constexpr std::uint32_t ARCHIVE = 0x20;            // FILE_ATTRIBUTE_ARCHIVE
constexpr std::uint32_t SYMLINK = 0xA000000C;      // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t MOUNT_POINT = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT (junction)
constexpr std::uint32_t DEDUP = 0x80000013;        // IO_REPARSE_TAG_DEDUP
constexpr std::uint32_t CLOUD = 0x9000001A;        // IO_REPARSE_TAG_CLOUD_6
constexpr std::uint32_t DIR = ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t REPARSE = ATTRIBUTE_REPARSE_POINT;

struct DecisionCase {
  const char* name;
  std::uint32_t attributes;
  std::uint32_t tag;
  RemovalKind kind;
};

// What FindFirstFileExW reports for each kind of entry, as Windows creates them (Wine cannot
// create links or junctions).
TEST(RemovalDecision, LinksAndJunctionsAreRemovedAsLinksNeverFollowed) {
  // The tag counts only together with the reparse attribute, so a plain directory that carries a
  // symlink tag is still a tree.
  const DecisionCase cases[] = {
      {"plain directory", DIR, 0, RemovalKind::tree},
      {"directory with a stale tag value", DIR, SYMLINK, RemovalKind::tree},
      {"directory symbolic link", DIR | REPARSE, SYMLINK, RemovalKind::directory_link},
      {"junction", DIR | REPARSE, MOUNT_POINT, RemovalKind::directory_link},
      {"deduplicated directory", DIR | REPARSE, DEDUP, RemovalKind::tree},
      {"cloud placeholder directory", DIR | REPARSE, CLOUD, RemovalKind::tree},
      {"file", ARCHIVE, 0, RemovalKind::file},
      {"read-only file", READONLY | ARCHIVE, 0, RemovalKind::file},
      {"file symbolic link", ARCHIVE | REPARSE, SYMLINK, RemovalKind::file},
  };
  // The case name goes with each failure to show which row broke.
  for (const DecisionCase& c : cases)
    EXPECT_EQ(removal_kind(c.attributes, c.tag), c.kind) << c.name;
}

}  // namespace
}  // namespace vt::os
