/*
 * Tests clear_browser_state and remove_listed_entries on a real temporary tree. The fixture places
 * a cache root deep inside the tree and a separate outside directory, then checks which top-level
 * entries remain and which log records were captured. Removal failures come either from a file
 * made unremovable or through the removal seam. Unreadable listings come through the NextEntry
 * seam. Setups that a platform cannot make are skipped rather than failed.
 */
#include "browser_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "log/testing/log_capture.h"
#include "os/file_removal.h"
#include "os/tests/temp_tree.h"

namespace vt::cef_host {
namespace {

namespace fs = std::filesystem;
using vt::log::Level;
using vt::log::testing::CapturedRecord;
using vt::log::testing::LogCapture;
using vt::os::testing::TempTree;
using vt::os::testing::write_file;

class ClearBrowserState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The outside directory is what the links in the root point at; its file must survive every
    // clearing.
    fs::create_directories(outside_ / "profile");
    write_file(outside_ / "profile" / "Cookies", "outside");
  }

  std::size_t entries_left() const {
    // directory_iterator throws when root is missing, so this is only called after
    // clear_browser_state has created the root.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {}));
  }

  std::string cleared(std::size_t count) const {
    // The exact Info text; for example, cleared(4) gives "cleared 4 entries of browser state in "
    // followed by the root.
    return "cleared " + std::to_string(count) + " entries of browser state in " + root_.string();
  }

  TempTree tree_;
  // Several missing levels deep, so a test that clears without making it first sees the whole path
  // created.
  fs::path root_ = tree_.path() / "var" / "cache" / "vantorine" / "wcp-cache";
  fs::path outside_ = tree_.path() / "outside";
  LogCapture capture_;
};

TEST_F(ClearBrowserState, AbsentRootIsCreatedAndReportsZero) {
  clear_browser_state(root_);
  EXPECT_TRUE(fs::is_directory(root_));
  // Even with nothing to remove there is exactly one record, Info with count 0.
  EXPECT_EQ(capture_.records(), (std::vector<CapturedRecord>{{Level::Info, "vt_cef", cleared(0)}}));
}

TEST_F(ClearBrowserState, FilesTreesAndLinksGoButLinkTargetsStay) {
  fs::create_directories(root_ / "Default" / "Cache" / "Cache_Data");
  write_file(root_ / "Default" / "Cache" / "Cache_Data" / "data_0", "x");
  write_file(root_ / "Local State", "{}");
  write_file(root_ / "lockfile", "");
  std::error_code link_error;
  // The error_code overload turns a platform's refusal into the skip below instead of an
  // exception.
  fs::create_directory_symlink(outside_, root_ / "link_to_outside", link_error);
  if (!link_error) {
    fs::create_directory_symlink(outside_ / "profile", root_ / "Default" / "linked_profile",
                                 link_error);
  }
  if (link_error) {
    // Wine, and Windows without the privilege, cannot make directory links; the Windows
    // decision for links is tested on its own in vt_os_test.
    GTEST_SKIP() << "directory links cannot be made here: " << link_error.message();
  }

  clear_browser_state(root_);

  // The four top-level entries are Default, Local State, lockfile and link_to_outside. The nested
  // link goes with Default and adds nothing to the count.
  EXPECT_EQ(entries_left(), 0U);
  EXPECT_TRUE(fs::exists(outside_ / "profile" / "Cookies"));
  EXPECT_EQ(capture_.records(), (std::vector<CapturedRecord>{{Level::Info, "vt_cef", cleared(4)}}));
}

TEST_F(ClearBrowserState, UnremovableEntryIsReportedAndTheOthersGo) {
  fs::create_directories(root_ / "in_use");
  write_file(root_ / "in_use" / "held", "x");
  write_file(root_ / "a", "x");
  write_file(root_ / "b", "x");
  // A falsy result means this platform cannot hold the file, so the test skips.
  const auto lock = vt::os::testing::make_unremovable(root_ / "in_use" / "held");
  if (!lock)
    GTEST_SKIP() << "no way to make a file unremovable here; see InjectedRemovalFailure";

  clear_browser_state(root_);

  EXPECT_TRUE(fs::exists(root_ / "in_use" / "held"));
  // in_use stays because held cannot go, while a and b are removed, which gives cleared(2).
  EXPECT_EQ(entries_left(), 1U);
  const auto warnings = capture_.find("could not remove ");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, Level::Warn);
  EXPECT_EQ(warnings[0].target, "vt_cef");
  // rfind with position 0 returns 0 only when the message starts with the prefix. The warning
  // names the top-level in_use, not the held file, and the error text after ": " is left
  // unchecked.
  EXPECT_EQ(warnings[0].message.rfind("could not remove " + (root_ / "in_use").string() + ": ", 0),
            0U);
  EXPECT_TRUE(capture_.contains(Level::Info, "vt_cef", cleared(2)));
}

// The same through the removal seam, for machines where no file can be made unremovable.
std::error_code refuse_entries_named_busy(const fs::path& entry) {
  // Only entries named busy fail, with EBUSY; every other entry goes through the real removal.
  if (entry.filename() == "busy")
    return std::make_error_code(std::errc::device_or_resource_busy);
  return vt::os::remove_entry(entry);
}

TEST_F(ClearBrowserState, InjectedRemovalFailure) {
  fs::create_directories(root_ / "busy");
  write_file(root_ / "a", "x");
  clear_browser_state(root_, &refuse_entries_named_busy);
  EXPECT_TRUE(fs::exists(root_ / "busy"));
  EXPECT_TRUE(
      capture_.contains(Level::Warn, "vt_cef",
                        "could not remove " + (root_ / "busy").string() + ": " +
                            std::make_error_code(std::errc::device_or_resource_busy).message()));
  // a is removed and busy is kept, so the count is 1.
  EXPECT_TRUE(capture_.contains(Level::Info, "vt_cef", cleared(1)));
}

// A listing that cannot read some entries, through the walk's seam: no file system makes one.
std::vector<std::string> g_removed;
// The seam is passed by address and carries no state, so removals are recorded in g_removed, which
// each case clears first.
std::error_code note_removal(const fs::path& entry) {
  g_removed.push_back(entry.filename().string());
  // Reports success without touching the disk, so only the names handed to the seam are checked.
  return {};
}

struct ListingCase {
  const char* name;
  std::vector<std::optional<std::string>> entries;  // nullopt: an entry that cannot be read
  // When true, the listing keeps returning unreadable entries after its last entry instead of
  // ending.
  bool then_fails_forever;
  std::vector<std::string> removed;
};

// Gives gtest the case name for its failure output.
void PrintTo(const ListingCase& c, std::ostream* out) {
  *out << c.name;
}

class RemoveListedEntries : public ::testing::TestWithParam<ListingCase> {};

TEST_P(RemoveListedEntries, SkipsWhatCannotBeReadAndEnds) {
  const ListingCase& c = GetParam();
  g_removed.clear();
  LogCapture capture;
  std::size_t position = 0;
  std::size_t calls = 0;
  const NextEntry next = [&]() -> std::optional<vt::os::DirectoryListing::Entry> {
    ++calls;
    const auto unreadable = vt::unexpected(std::make_error_code(std::errc::io_error));
    // At the end of the list, either the listing ends or, with then_fails_forever, it fails on
    // every further call.
    if (position == c.entries.size()) {
      if (c.then_fails_forever)
        return vt::os::DirectoryListing::Entry(unreadable);
      return std::nullopt;
    }
    const auto& entry = c.entries[position++];
    if (!entry)
      return vt::os::DirectoryListing::Entry(unreadable);
    return vt::os::DirectoryListing::Entry(fs::path(*entry));
  };

  EXPECT_EQ(remove_listed_entries("root", next, &note_removal), c.removed.size());
  EXPECT_EQ(g_removed, c.removed);
  // Unreadable entries are skipped without any log record.
  EXPECT_TRUE(capture.records().empty());
  // The call bound proves the walk ends on an endlessly failing listing. It allows every listed
  // entry, at most MAX_UNREADABLE_IN_A_ROW failed reads and one final call.
  EXPECT_LE(calls, c.entries.size() + MAX_UNREADABLE_IN_A_ROW + 1);
}

std::vector<std::optional<std::string>> failing(std::size_t count) {
  return std::vector<std::optional<std::string>>(count, std::nullopt);
}

std::vector<std::optional<std::string>> joined(
    std::vector<std::vector<std::optional<std::string>>> parts) {
  std::vector<std::optional<std::string>> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// FailuresShortOfTheBoundGoOn puts runs of MAX_UNREADABLE_IN_A_ROW − 1 failures between readable
// entries. It passes only if a successful read resets the run.
INSTANTIATE_TEST_SUITE_P(
    Listings, RemoveListedEntries,
    ::testing::Values(
        ListingCase{"UnreadableEntrySkipped", {"a", std::nullopt, "b"}, false, {"a", "b"}},
        ListingCase{"FailuresShortOfTheBoundGoOn",
                    joined({failing(MAX_UNREADABLE_IN_A_ROW - 1),
                            {"a"},
                            failing(MAX_UNREADABLE_IN_A_ROW - 1),
                            {"b"}}),
                    false,
                    {"a", "b"}},
        ListingCase{"ListingThatKeepsFailingEnds", {"a"}, true, {"a"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClearBrowserState, RootThatIsAFileGivesOneWarningOnly) {
  fs::create_directories(root_.parent_path());
  // The parent exists but the root is a regular file, so creating the root fails.
  write_file(root_, "not a directory");
  clear_browser_state(root_);
  const auto records = capture_.records();
  // Exactly one record: the failed creation gives a warning and no count record.
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].message.rfind("could not create " + root_.string() + ": ", 0), 0U)
      << records[0].message;
  EXPECT_TRUE(fs::is_regular_file(root_));
}

#ifndef _WIN32
// Permissions that forbid listing exist only on POSIX here.
TEST_F(ClearBrowserState, UnreadableRootGivesOneWarningOnly) {
  fs::create_directories(root_);
  write_file(root_ / "kept", "x");
  // Removing all permissions forbids listing. A process running as root lists anyway, so the
  // permissions are restored and the test skips.
  fs::permissions(root_, fs::perms::none);
  if (::geteuid() == 0) {
    fs::permissions(root_, fs::perms::owner_all);
    GTEST_SKIP() << "root lists any directory";
  }
  clear_browser_state(root_);
  // Permissions are restored before the assertions, so the temporary tree can still be deleted if
  // one of them fails.
  fs::permissions(root_, fs::perms::owner_all);
  const auto records = capture_.records();
  ASSERT_EQ(records.size(), 1U);
  // A root that cannot be read gives only the "could not read" warning and no count record.
  EXPECT_EQ(records[0].message.rfind("could not read " + root_.string() + ": ", 0), 0U);
}

#endif

}  // namespace
}  // namespace vt::cef_host
