/*
 * Tests tree removal and owned-directory opening against a FakeDirectories tree, whose before_step
 * hook runs before each numbered step and can swap a folder for a link to "outside". World builds
 * the sys/base and outside folders and records the outside ids. Each test runs one operation, then
 * checks that none of those ids was reached. Removal tests also check that only the held base
 * handle is still open. The swap tests rerun the whole operation with the swap at step 0, 1, 2 and
 * so on, until a run ends before the swap fires.
 */
#include "os/owned_directory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "os/tests/fake_directories.h"

namespace vt::os {
namespace {

using testing::FakeDirectories;

// A tree to remove and, beside it, what an attacker wants deleted.
struct World {
  FakeDirectories fs;
  // Ids of the four objects under outside: the folder, its secrets folder and the two files; sys
  // and sys/base are kept out of the set.
  std::set<FakeDirectories::Id> outside;

  // All four folders are inserted first, then sys and sys/base are erased, so the set holds
  // outside, outside/secrets, key and notes.
  World() {
    for (const char* path : {"sys", "sys/base", "outside", "outside/secrets"})
      outside.insert(fs.make(path));
    outside.erase(fs.find("sys"));
    outside.erase(fs.find("sys/base"));
    outside.insert(fs.make("outside/secrets/key", EntryKind::other));
    outside.insert(fs.make("outside/notes", EntryKind::other));
  }

  // Checks both that no outside id was recorded as reached and that the two outside files can
  // still be found by name.
  void expect_outside_untouched() const {
    for (const FakeDirectories::Id id : outside)
      EXPECT_FALSE(fs.reached().contains(id)) << "reached outside object " << id;
    EXPECT_NE(fs.find("outside/secrets/key"), FakeDirectories::npos);
    EXPECT_NE(fs.find("outside/notes"), FakeDirectories::npos);
  }
};

struct SwapCase {
  const char* name;
  std::string swapped;  // the folder that becomes a link to "outside" at some step
};

// Lets gtest print a parameter by its case name instead of its raw bytes.
void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.name;
}

class RemovalUnderSwaps : public ::testing::TestWithParam<SwapCase> {};

// Between every two steps of a removal, in turn, a folder of the tree becomes a link out of it.
TEST_P(RemovalUnderSwaps, NothingOutsideTheTreeIsReached) {
  // There is no end condition here; the loop stops at the break below once a run finishes without
  // the swap having fired.
  for (std::size_t swap_at = 0;; ++swap_at) {
    // Each round uses a fresh World, so a swap made in one round never carries into the next.
    World world;
    for (const char* path : {"sys/base/tree", "sys/base/tree/sub", "sys/base/tree/sub/deeper"})
      world.fs.make(path);
    world.fs.make("sys/base/tree/sub/deeper/f", EntryKind::other);
    world.fs.make("sys/base/tree/sub/g", EntryKind::other);
    world.fs.make("sys/base/tree/h", EntryKind::other);
    bool swapped = false;
    // The swap fires only when the step index equals swap_at and the path still names a directory,
    // so a folder that is already removed or already a link is left alone.
    world.fs.before_step = [&](std::size_t step) {
      const std::string path = "sys/base/" + GetParam().swapped;
      const auto id = world.fs.find(path);
      if (step == swap_at && id != FakeDirectories::npos &&
          world.fs.node(id).kind == EntryKind::directory) {
        world.fs.swap_for_link(path, "outside");
        swapped = true;
      }
    };
    auto base = world.fs.open("sys/base");
    ASSERT_TRUE(base);
    // Holds the base handle open during the removal; it is the single handle expected to be open
    // afterwards.
    const OpenEntry held(world.fs, *base);
    (void)remove_entry_at(world.fs, held.handle(), "tree");

    SCOPED_TRACE("swap before step " + std::to_string(swap_at));
    world.expect_outside_untouched();
    // Exactly one open handle means every handle the removal opened was closed, including on runs
    // cut short by a swap.
    EXPECT_EQ(world.fs.open_handles(), 1U);
    if (!swapped)
      break;  // the removal ended before this step: every step has had its swap
  }
}

INSTANTIATE_TEST_SUITE_P(Swaps, RemovalUnderSwaps,
                         ::testing::Values(SwapCase{"TheTreeItself", "tree"},
                                           SwapCase{"AFolderInIt", "tree/sub"},
                                           SwapCase{"AFolderDeeper", "tree/sub/deeper"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Without swaps the whole tree goes, including a link to outside, which is removed as an entry and
// never followed.
TEST(RemovalUnderSwaps, WithoutSwapsTheWholeTreeGoes) {
  World world;
  world.fs.make("sys/base/tree");
  world.fs.make("sys/base/tree/sub");
  world.fs.make("sys/base/tree/sub/f", EntryKind::other);
  world.fs.make("sys/base/tree/link", EntryKind::link, "outside");
  auto base = world.fs.open("sys/base");
  ASSERT_TRUE(base);
  const OpenEntry held(world.fs, *base);
  // A false result means the removal reported no error.
  EXPECT_FALSE(remove_entry_at(world.fs, held.handle(), "tree"));
  EXPECT_EQ(world.fs.find("sys/base/tree"), FakeDirectories::npos);
  world.expect_outside_untouched();
}

// Base sys/base, below which the components ours and then cache are opened.
const OwnedPath OWNED{"sys/base", "ours/cache"};

struct ComponentCase {
  const char* name;
  std::string component;  // "ours" or "ours/cache"
  // Kind forced onto the node after it is swapped for a link, so one table covers both links and
  // non-folders.
  EntryKind planted;
  // Expected text of the single repair record.
  std::string was;
};

void PrintTo(const ComponentCase& c, std::ostream* out) {
  *out << c.name;
}

class OwnedDirectoryComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(OwnedDirectoryComponents, WhatIsNotOurFolderIsReplacedNeverFollowed) {
  const ComponentCase& c = GetParam();
  World world;
  world.fs.make("sys/base/ours");
  if (c.component != "ours")
    world.fs.make("sys/base/ours/cache");
  world.fs.swap_for_link("sys/base/" + c.component, "outside");
  // Overwriting the kind after swap_for_link lets FileAtTheLast put a non-folder, non-link entry
  // at the same place.
  world.fs.node(world.fs.find("sys/base/" + c.component)).kind = c.planted;

  std::vector<OwnedRepair> repairs;
  auto opened = open_owned_directory(world.fs, OWNED, WhenMissing::create, repairs);

  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->kind(), EntryKind::directory);
  ASSERT_EQ(repairs.size(), 1U);
  EXPECT_EQ(repairs[0].kind, OwnedRepair::Kind::replaced);
  EXPECT_EQ(repairs[0].path, std::filesystem::path("sys/base") / c.component);
  EXPECT_EQ(repairs[0].was, c.was);
  // Even when ours itself was replaced, cache exists afterwards as a directory, so the rest of the
  // path is made again.
  EXPECT_EQ(world.fs.node(world.fs.find("sys/base/ours/cache")).kind, EntryKind::directory);
  world.expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnedDirectoryComponents,
    ::testing::Values(ComponentCase{"LinkAtTheFirst", "ours", EntryKind::link, "a link"},
                      ComponentCase{"LinkAtTheLast", "ours/cache", EntryKind::link, "a link"},
                      ComponentCase{"FileAtTheLast", "ours/cache", EntryKind::other,
                                    "not a folder"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With fail, a missing path gives no_such_file_or_directory and nothing is created, not even ours.
// With create, both folders are made, and making them counts as no repair, so repairs stays empty.
TEST(OwnedDirectory, MissingFoldersAreMadeOnlyWhenAsked) {
  World world;
  std::vector<OwnedRepair> repairs;
  auto refused = open_owned_directory(world.fs, OWNED, WhenMissing::fail, repairs);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(world.fs.find("sys/base/ours"), FakeDirectories::npos);

  auto made = open_owned_directory(world.fs, OWNED, WhenMissing::create, repairs);
  ASSERT_TRUE(made);
  EXPECT_NE(world.fs.find("sys/base/ours/cache"), FakeDirectories::npos);
  EXPECT_TRUE(repairs.empty());
}

TEST(OwnedDirectory, FoldersOthersCouldChangeAreTakenBack) {
  World world;
  // foreign marks ours as owned by someone else. The open with fail still succeeds because both
  // folders exist, and it records one taken_back repair and clears foreign.
  world.fs.node(world.fs.make("sys/base/ours")).foreign = true;
  world.fs.make("sys/base/ours/cache");
  std::vector<OwnedRepair> repairs;
  ASSERT_TRUE(open_owned_directory(world.fs, OWNED, WhenMissing::fail, repairs));
  ASSERT_EQ(repairs.size(), 1U);
  EXPECT_EQ(repairs[0].kind, OwnedRepair::Kind::taken_back);
  EXPECT_EQ(repairs[0].path, std::filesystem::path("sys/base") / "ours");
  EXPECT_EQ(repairs[0].was, "owned by someone else");
  EXPECT_FALSE(world.fs.node(world.fs.find("sys/base/ours")).foreign);
}

// Between any two steps of the open a component becomes a link: the open may fail, but what it
// hands back is a real folder and nothing outside was reached.
TEST(OwnedDirectory, SwapsDuringTheOpenReachNothingOutside) {
  // Each of the two components is tried, each with swap_at counting up until a run ends without
  // the swap.
  for (const std::string component : {"ours", "ours/cache"}) {
    for (std::size_t swap_at = 0;; ++swap_at) {
      World world;
      world.fs.make("sys/base/ours");
      world.fs.make("sys/base/ours/cache");
      bool swapped = false;
      world.fs.before_step = [&](std::size_t step) {
        // Unlike the removal test, the swap fires whatever stands at the path, as long as that
        // step is reached.
        if (step == swap_at) {
          world.fs.swap_for_link("sys/base/" + component, "outside");
          swapped = true;
        }
      };
      std::vector<OwnedRepair> repairs;
      auto opened = open_owned_directory(world.fs, OWNED, WhenMissing::create, repairs);
      SCOPED_TRACE(component + " swapped before step " + std::to_string(swap_at));
      // A failed open is acceptable; only a successful one must hand back a directory.
      if (opened) {
        EXPECT_EQ(opened->kind(), EntryKind::directory);
      }
      world.expect_outside_untouched();
      if (!swapped)
        break;
    }
  }
}

}  // namespace
}  // namespace vt::os
