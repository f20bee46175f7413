/*
 * Exercises the DirectoryAccess that system_directories() returns on a temporary tree, covering
 * opening, listing, creating and taking back folders, and tests collect_listing with a scripted
 * listing. The fixture opens the tree root and wraps it in OpenEntry, so each test works through a
 * held handle rather than by path. TakeBack runs only on POSIX, setting a folder's mode and owner
 * with chmod and chown. It then checks what take_back reports and the mode and owner it leaves.
 * CollectListing feeds listings that fail for some entries or without end, and checks which names
 * survive and how many calls were made.
 */
#include "os/directory_access.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "os/tests/temp_tree.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

class SystemDirectories : public ::testing::Test {
 protected:
  DirectoryAccess& access_ = system_directories();
  TempTree tree_;

  // If the open fails, the test is marked failed but still gets an OpenEntry built from a default
  // Opened, so the steps that follow run on that default value instead of stopping here.
  OpenEntry open_tree() {
    auto opened = access_.open(tree_.path());
    EXPECT_TRUE(opened) << opened.error().message();
    return OpenEntry(access_, opened.value_or(DirectoryAccess::Opened{}));
  }
};

// Only direct children may appear: "deeper" and "inside" lie under "sub". The names are sorted
// because the test does not fix the listing order.
TEST_F(SystemDirectories, ListingNamesEveryDirectEntryOnceAndNothingElse) {
  testing::write_file(tree_.path() / "a file", "x");
  fs::create_directories(tree_.path() / "sub" / "deeper");
  testing::write_file(tree_.path() / "sub" / "inside", "x");

  const OpenEntry dir = open_tree();
  auto entries = access_.list(dir.handle());
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    ASSERT_TRUE(entry) << entry.error().message();
    names.push_back(entry->string());
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a file", "sub"}));
}

TEST_F(SystemDirectories, MissingDirectoryIsAnError) {
  EXPECT_FALSE(access_.open(tree_.path() / "missing"));
  const OpenEntry dir = open_tree();
  // Both the path form and the handle-relative form are checked, and the latter must give
  // no_such_file_or_directory specifically.
  EXPECT_EQ(access_.open_at(dir.handle(), "missing").error(), std::errc::no_such_file_or_directory);
}

TEST_F(SystemDirectories, CreateMakesAFolderOnlyWhereNothingIs) {
  const OpenEntry dir = open_tree();
  auto made = access_.create_at(dir.handle(), "made");
  ASSERT_TRUE(made) << made.error().message();
  const OpenEntry held(access_, *made);
  EXPECT_EQ(held.kind(), EntryKind::directory);
  EXPECT_TRUE(fs::is_directory(tree_.path() / "made"));
  // Made for us alone: nothing to take back.
  auto was = access_.take_back(held.handle());
  ASSERT_TRUE(was) << was.error().message();
  EXPECT_EQ(*was, std::nullopt);
#ifndef _WIN32
  // On POSIX a folder made by create_at has exactly mode 0700, with nothing for group or others.
  EXPECT_EQ(fs::status(tree_.path() / "made").permissions(), fs::perms::owner_all);
#endif
  // A second create_at of the same name fails with file_exists rather than opening the folder
  // already there.
  EXPECT_EQ(access_.create_at(dir.handle(), "made").error(), std::errc::file_exists);
}

#ifndef _WIN32
struct TakeBackCase {
  const char* name;
  mode_t mode;
  bool foreign_owner;  // needs root to set up
  // The text take_back must return, or nullopt when the folder is already the user's alone.
  std::optional<std::string> was;
};

void PrintTo(const TakeBackCase& c, std::ostream* out) {
  *out << c.name;
}

class TakeBack : public ::testing::TestWithParam<TakeBackCase> {};

TEST_P(TakeBack, FolderOthersCouldChangeOrReadBecomesOursAlone) {
  const TakeBackCase& c = GetParam();
  if (c.foreign_owner && ::geteuid() != 0)
    GTEST_SKIP() << "giving a folder away takes root";
  TempTree tree;
  const fs::path folder = tree.path() / "folder";
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
  if (c.foreign_owner) {
    // Owner and group 4321 stand for any user other than the one running the test.
    ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
  }

  DirectoryAccess& access = system_directories();
  auto opened = access.open(folder);
  ASSERT_TRUE(opened);
  const OpenEntry held(access, *opened);
  auto was = access.take_back(held.handle());
  ASSERT_TRUE(was) << was.error().message();
  EXPECT_EQ(*was, c.was);

  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::geteuid());
  // After take_back the owner is always the effective user. When take_back reports something, the
  // mode must end at 0700, with the setgid bit dropped too (02770 becomes 0700); when it reports
  // nothing, the mode stays as set. Masking with 07777 keeps the setuid, setgid and sticky bits in
  // the comparison.
  EXPECT_EQ(status.st_mode & 07777, c.was ? 0700U : c.mode);
}

// The mode is shown as four octal digits, so 02770 reads "2770". Group access alone (0740) gets
// the same "readable by others" text as access for everyone.
INSTANTIATE_TEST_SUITE_P(
    Table, TakeBack,
    ::testing::Values(
        TakeBackCase{"OursAloneStaysAsItIs", 0700, false, std::nullopt},
        TakeBackCase{"ReadableByOthers", 0755, false, "readable by others (mode 0755)"},
        TakeBackCase{"ReadableByTheGroup", 0740, false, "readable by others (mode 0740)"},
        TakeBackCase{"SearchableByOthers", 0711, false, "searchable by others (mode 0711)"},
        TakeBackCase{"WritableByOthers", 0777, false, "writable by others (mode 0777)"},
        TakeBackCase{"WritableByTheGroupWithSetGroup", 02770, false,
                     "writable by others (mode 2770)"},
        TakeBackCase{"OwnedBySomeoneElse", 0700, true, "owned by uid 4321"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

// A listing handed out one entry at a time, some of which cannot be read.
struct ListingCase {
  const char* name;
  std::vector<std::optional<std::string>> entries;  // nullopt: an entry that cannot be read
  // After the scripted entries, every further call returns an unreadable entry instead of the end
  // marker.
  bool then_fails_forever;
  std::vector<std::string> named;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
  *out << c.name;
}

class CollectListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(CollectListing, KeepsWhatCanBeReadAndEnds) {
  const ListingCase& c = GetParam();
  std::size_t position = 0;
  std::size_t calls = 0;
  const auto unreadable = vt::unexpected(std::make_error_code(std::errc::io_error));
  // One call is one listing step: nullopt ends the listing, an error Listed is an entry that
  // cannot be read, and a path is a readable name.
  const auto entries = collect_listing([&]() -> std::optional<DirectoryAccess::Listed> {
    ++calls;
    if (position == c.entries.size()) {
      if (c.then_fails_forever)
        return DirectoryAccess::Listed(unreadable);
      return std::nullopt;
    }
    const auto& entry = c.entries[position++];
    if (!entry)
      return DirectoryAccess::Listed(unreadable);
    return DirectoryAccess::Listed(fs::path(*entry));
  });

  std::vector<std::string> named;
  for (const auto& entry : entries) {
    if (entry)
      named.push_back(entry->string());
  }
  EXPECT_EQ(named, c.named);
  // Each scripted entry is fetched once, then at most MAX_UNREADABLE_IN_A_ROW failures in a row,
  // plus one more call. So a listing that fails forever still stops after at most 1 + MAX + 1
  // calls.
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

INSTANTIATE_TEST_SUITE_P(
    Listings, CollectListing,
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

}  // namespace
}  // namespace vt::os
