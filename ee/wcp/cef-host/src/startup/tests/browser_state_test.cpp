/*
 * Tests clear_browser_state on a real temporary tree. Each case builds a cache root under
 * TempTree, runs the clear, and then checks what is left on disk and the exact records LogCapture
 * caught. cleared() rebuilds the expected Info summary, so removed and kept counts are checked
 * through its text. Further cases run SignInFolder alongside the clear, inject a refused removal
 * through RefusingBusy, and cover roots that are files, links, unreadable or open to others. A
 * second fixture covers secure_log_folder.
 */
#include "startup/browser_state.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "log/testing/log_capture.h"
#include "os/tests/temp_tree.h"
#include "startup/owned_folders.h"
#include "startup/sign_in_folder.h"

namespace vt::cef_host {
namespace {

namespace fs = std::filesystem;
using vt::log::Level;
using vt::log::testing::CapturedRecord;
using vt::log::testing::LogCapture;
using vt::os::testing::TempTree;
using vt::os::testing::write_file;

// Folders a test makes are the process's alone, as the host keeps its own; a test that wants
// others to have rights gives them.
class PrivateFolders {
#ifndef _WIN32
 public:
  // umask(077) strips group and other bits from everything made while the object lives; the
  // destructor puts the previous mask back. On Windows the class is empty.
  PrivateFolders() : previous_(::umask(077)) {}
  ~PrivateFolders() {
    ::umask(previous_);
  }
  // Not copyable, so the previous mask is restored exactly once.
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;

 private:
  mode_t previous_;
#endif
};

class ClearBrowserState : public ::testing::Test {
 protected:
  // Declared first, so the mask is set before tree_ and the other members are built, and it is
  // restored only after they are gone.
  PrivateFolders private_folders_;
  void SetUp() override {
    // The outside tree is the link target for several cases; its Cookies file must survive every
    // clear.
    fs::create_directories(outside_ / "profile");
    write_file(outside_ / "profile" / "Cookies", "outside");
  }

  std::size_t entries_left() const {
    // Counts only the root's direct entries, not what lies below them.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {}));
  }

  // For example, cleared(1, 1) gives "cleared 1 entries of browser state in <root>, kept 1 in
  // use".
  std::string cleared(std::size_t count, std::size_t kept = 0) const {
    return "cleared " + std::to_string(count) + " entries of browser state in " + root_.string() +
           ", kept " + std::to_string(kept) + " in use";
  }

  TempTree tree_;
  // Base is tree/var/cache and the host's part is vantorine/wcp-cache. The tests treat root_ and
  // its parent as the host's own levels and base as lying outside them.
  vt::os::OwnedPath owned_{tree_.path() / "var" / "cache", fs::path("vantorine") / "wcp-cache"};
  // Depends on owned_ being declared, and so initialised, before it.
  fs::path root_ = owned_.full();
  fs::path outside_ = tree_.path() / "outside";
  LogCapture capture_;
};

// Nothing existed beforehand: the root is made and the summary counts zero.
TEST_F(ClearBrowserState, AbsentRootIsCreatedAndReportsZero) {
  clear_browser_state(owned_);
  EXPECT_TRUE(fs::is_directory(root_));
  EXPECT_EQ(capture_.records(), (std::vector<CapturedRecord>{{Level::Info, "vt_cef", cleared(0)}}));
}

// Four top-level entries exist (Default, Local State, lockfile, link_to_outside), hence
// cleared(4). The link inside Default checks that a nested link is removed without its target
// being emptied.
TEST_F(ClearBrowserState, FilesTreesAndLinksGoButLinkTargetsStay) {
  fs::create_directories(root_ / "Default" / "Cache" / "Cache_Data");
  write_file(root_ / "Default" / "Cache" / "Cache_Data" / "data_0", "x");
  write_file(root_ / "Local State", "{}");
  write_file(root_ / "lockfile", "");
  std::error_code link_error;
  fs::create_directory_symlink(outside_, root_ / "link_to_outside", link_error);
  if (!link_error) {
    fs::create_directory_symlink(outside_ / "profile", root_ / "Default" / "linked_profile",
                                 link_error);
  }
  // Either link failing skips the test, since both are needed for the outside-target check.
  if (link_error) {
    // Wine, and Windows without the privilege, cannot make directory links; the Windows
    // decision for links is tested on its own in vt_os_test.
    GTEST_SKIP() << "directory links cannot be made here: " << link_error.message();
  }

  clear_browser_state(owned_);

  EXPECT_EQ(entries_left(), 0U);
  EXPECT_TRUE(fs::exists(outside_ / "profile" / "Cookies"));
  EXPECT_EQ(capture_.records(), (std::vector<CapturedRecord>{{Level::Info, "vt_cef", cleared(4)}}));
}

TEST_F(ClearBrowserState, UnremovableEntryIsReportedAndTheOthersGo) {
  fs::create_directories(root_ / "in_use");
  write_file(root_ / "in_use" / "held", "x");
  write_file(root_ / "a", "x");
  write_file(root_ / "b", "x");
  // make_unremovable gives a falsy result where the platform offers no way to pin a file, and the
  // test is then skipped.
  const auto lock = vt::os::testing::make_unremovable(root_ / "in_use" / "held");
  if (!lock)
    GTEST_SKIP() << "no way to make a file unremovable here; see InjectedRemovalFailure";

  clear_browser_state(owned_);

  EXPECT_TRUE(fs::exists(root_ / "in_use" / "held"));
  // Only in_use stays, since a and b go, hence cleared(2). The warning names the top-level folder
  // in_use, not the held file inside it.
  EXPECT_EQ(entries_left(), 1U);
  const auto warnings = capture_.find("could not remove ");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, Level::Warn);
  EXPECT_EQ(warnings[0].target, "vt_cef");
  EXPECT_EQ(warnings[0].message.rfind("could not remove " + (root_ / "in_use").string() + ": ", 0),
            0U);
  EXPECT_TRUE(capture_.contains(Level::Info, "vt_cef", cleared(2)));
}

// Several hosts share the cache root: a folder another living host holds stays, with what is
// in it, and is counted; a sign-in's own folder holds until it goes, and goes with its contents.
TEST_F(ClearBrowserState, HeldSignInFoldersStayAndAreCounted) {
  // The folder is moved into an optional so that reset() can run its destructor partway through
  // the test.
  auto created = SignInFolder::create(owned_);
  ASSERT_TRUE(created) << created.error().message();
  std::optional<SignInFolder> other(std::move(*created));
  write_file(other->path() / "Local State", "{}");
  // A run- name that no living host holds stands for a dead host's leftover and must be removed.
  fs::create_directories(root_ / "run-1-2-00000000000000ff" / "Default");  // a host that died

  clear_browser_state(owned_);

  EXPECT_TRUE(fs::exists(other->path() / "Local State"));
  // Held, it still lists (Windows: the hold must not refuse a listing's sharing).
  EXPECT_EQ(std::distance(fs::directory_iterator(other->path()), {}), 1);
  EXPECT_FALSE(fs::exists(root_ / "run-1-2-00000000000000ff"));
  // Exactly the held folder remains, giving cleared(1, 1): one removed and one kept in use.
  EXPECT_EQ(entries_left(), 1U);
  EXPECT_TRUE(capture_.contains(Level::Info, "vt_cef", cleared(1, 1)));
  const fs::path held = other->path();
  // Destroying the SignInFolder removes its folder together with the Local State file written into
  // it.
  other.reset();
  EXPECT_FALSE(fs::exists(held));
}

// Two folders made by the same process differ only in their random part. The format example pads
// 0xabc to 16 hex digits.
TEST_F(ClearBrowserState, SignInFoldersHaveNamesOfTheirOwn) {
  auto first = SignInFolder::create(owned_);
  auto second = SignInFolder::create(owned_);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(first->path().parent_path(), root_);
  EXPECT_EQ(sign_in_folder_name(2, 4242, 0xabc), "run-2-4242-0000000000000abc");
}

// The same through a file system that refuses one removal, for machines where no file can be
// made unremovable.
class RefusingBusy final : public vt::os::DirectoryAccess {
 public:
  // Every call is forwarded to the system directories, except remove for the name "busy".
  vt::expected<Opened, std::error_code> open(const fs::path& path) override {
    return system_.open(path);
  }
  vt::expected<Opened, std::error_code> open_at(Handle dir, const fs::path& name) override {
    return system_.open_at(dir, name);
  }
  vt::expected<Opened, std::error_code> create_at(Handle dir, const fs::path& name) override {
    return system_.create_at(dir, name);
  }
  vt::expected<Opened, std::error_code> create_held_at(Handle dir, const fs::path& name) override {
    return system_.create_held_at(dir, name);
  }
  vt::expected<Opened, std::error_code> claim_at(Handle dir, const fs::path& name) override {
    return system_.claim_at(dir, name);
  }
  std::error_code lock_exclusive(Handle dir) override { return system_.lock_exclusive(dir); }
  vt::expected<std::optional<std::string>, std::error_code> take_back(Handle dir) override {
    return system_.take_back(dir);
  }
  vt::expected<std::vector<Listed>, std::error_code> list(Handle dir) override {
    return system_.list(dir);
  }
  std::error_code remove(Handle dir, const fs::path& name, const Opened& opened) override {
    // The refusal matches on the entry name alone, at whatever depth it appears.
    if (name == "busy")
      return std::make_error_code(std::errc::device_or_resource_busy);
    return system_.remove(dir, name, opened);
  }
  void close(Handle handle) override { system_.close(handle); }

 private:
  vt::os::DirectoryAccess& system_ = vt::os::system_directories();
};

// busy/inside is expected to be gone while busy itself stays, so the clear empties a folder before
// removing it. The refused folder is not counted as kept: the summary is cleared(1) with kept 0.
TEST_F(ClearBrowserState, InjectedRemovalFailure) {
  fs::create_directories(root_ / "busy");
  write_file(root_ / "busy" / "inside", "x");
  write_file(root_ / "a", "x");
  RefusingBusy access;
  clear_browser_state(owned_, access);
  EXPECT_TRUE(fs::exists(root_ / "busy"));
  EXPECT_FALSE(fs::exists(root_ / "busy" / "inside"));
  EXPECT_TRUE(
      capture_.contains(Level::Warn, "vt_cef",
                        "could not remove " + (root_ / "busy").string() + ": " +
                            std::make_error_code(std::errc::device_or_resource_busy).message()));
  EXPECT_TRUE(capture_.contains(Level::Info, "vt_cef", cleared(1)));
}

// A file at the root is replaced with a folder: one Warn line, then the summary with zero.
TEST_F(ClearBrowserState, RootThatIsAFileBecomesAFolder) {
  fs::create_directories(root_.parent_path());
  write_file(root_, "not a directory");
  clear_browser_state(owned_);
  EXPECT_EQ(capture_.records(),
            (std::vector<CapturedRecord>{
                {Level::Warn, "vt_cef",
                 root_.string() + " was not a folder: removed it and made a folder in its place"},
                {Level::Info, "vt_cef", cleared(0)}}));
  EXPECT_TRUE(fs::is_directory(root_));
}

// A file where a folder above the cache root belongs, outside the host's own folders: the root
// cannot be made, one Warn line says so and nothing else is logged.
TEST_F(ClearBrowserState, RootThatCannotBeMadeGivesOneWarningOnly) {
  // Here base itself is a file, so the root cannot be created. The only record is a Warn starting
  // "could not create <root>: ", and the file in the way is left alone.
  fs::create_directories(owned_.base.parent_path());
  write_file(owned_.base, "a file in the way");
  clear_browser_state(owned_);
  const auto records = capture_.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].message.rfind("could not create " + root_.string() + ": ", 0), 0U)
      << records[0].message;
  EXPECT_TRUE(fs::is_regular_file(owned_.base));
}

#ifndef _WIN32
// Permissions that forbid listing exist only on POSIX here.
TEST_F(ClearBrowserState, UnreadableRootGivesOneWarningOnly) {
  // Mode none makes the root unlistable. A process running as root would still list it, so the
  // test restores the mode before skipping, which lets TempTree clean up.
  fs::create_directories(root_);
  write_file(root_ / "kept", "x");
  fs::permissions(root_, fs::perms::none);
  if (::geteuid() == 0) {
    fs::permissions(root_, fs::perms::owner_all);
    GTEST_SKIP() << "root lists any directory";
  }
  clear_browser_state(owned_);
  // Permissions are restored before any ASSERT can return early, so the tree can still be removed
  // afterwards.
  fs::permissions(root_, fs::perms::owner_all);
  const auto records = capture_.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].message.rfind("could not read " + root_.string() + ": ", 0), 0U);
}

// A folder of ours that is a link, at either level: the link goes, a folder is made in its place
// and what it pointed to is left whole.
TEST_F(ClearBrowserState, LinkedFoldersAreReplacedAndTheirTargetsKept) {
  // Runs once with the root as the link and once with its parent; remove_all(owned_.base) resets
  // the tree between rounds, and each round checks its own LogCapture.
  for (const fs::path& linked : {root_, root_.parent_path()}) {
    SCOPED_TRACE(linked.string());
    fs::remove_all(owned_.base);
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(outside_, linked);
    LogCapture capture;

    clear_browser_state(owned_);

    // symlink_status looks at the entry itself, so this proves the link was replaced by a real
    // folder rather than followed.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(linked)));
    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_TRUE(fs::exists(outside_ / "profile" / "Cookies"));
    EXPECT_TRUE(capture.contains(
        Level::Warn, "vt_cef",
        linked.string() + " was a link: removed it and made a folder in its place"));
    EXPECT_TRUE(capture.contains(Level::Info, "vt_cef", cleared(0)));
  }
}

TEST_F(ClearBrowserState, FolderOthersCanWriteIsTakenBack) {
  fs::create_directories(root_);
  // fs::perms::all gives mode 0777 regardless of the umask. The take-back must log that mode and
  // leave owner_all, which is 0700.
  fs::permissions(root_.parent_path(), fs::perms::all);
  clear_browser_state(owned_);
  EXPECT_TRUE(capture_.contains(
      Level::Warn, "vt_cef",
      "took back " + root_.parent_path().string() + ": it was writable by others (mode 0777)"));
  EXPECT_EQ(fs::status(root_.parent_path()).permissions(), fs::perms::owner_all);
}

// A folder of the host's that others may only read or enter is made the host's alone too.
TEST_F(ClearBrowserState, FolderOthersCanReadIsMadeOursAlone) {
  struct Case {
    fs::perms perms;
    std::string was;
  };
  // enter adds the search bit for group and others. With read bits added that gives 0755, reported
  // as "readable"; with search alone, 0711, reported as "searchable".
  const fs::perms enter = fs::perms::group_exec | fs::perms::others_exec;
  const Case cases[] = {
      {fs::perms::owner_all | enter | fs::perms::group_read | fs::perms::others_read,
       "readable by others (mode 0755)"},
      {fs::perms::owner_all | enter, "searchable by others (mode 0711)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    // create_directories does nothing on the second round; the permissions are set afresh for each
    // case.
    fs::create_directories(root_);
    fs::permissions(root_, c.perms);
    LogCapture capture;
    clear_browser_state(owned_);
    EXPECT_EQ(capture.records(),
              (std::vector<CapturedRecord>{
                  {Level::Warn, "vt_cef", "took back " + root_.string() + ": it was " + c.was},
                  {Level::Info, "vt_cef", cleared(0)}}));
    EXPECT_EQ(fs::status(root_).permissions(), fs::perms::owner_all);
  }
}

#endif

class SecureLogFolder : public ::testing::Test {
 protected:
  PrivateFolders private_folders_;
  TempTree tree_;
  // Base is tree/var/log and the host's part is vantorine, so folder_ is the log folder itself.
  vt::os::OwnedPath owned_{tree_.path() / "var" / "log", "vantorine"};
  fs::path folder_ = owned_.full();
  fs::path outside_ = tree_.path() / "outside";
  LogCapture capture_;
  static constexpr std::array<std::string_view, 2> NAMES = {"browser.log", "errors.log"};
};

TEST_F(SecureLogFolder, AbsentFolderIsNotMade) {
  // The base exists but the log folder does not: nothing may be made and nothing logged.
  fs::create_directories(owned_.base);
  secure_log_folder(owned_, NAMES);
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_TRUE(capture_.records().empty());
}

TEST_F(SecureLogFolder, OnlyFilesStandAtTheLogNames) {
  // errors.log is a folder and browser.log is a link to an outside file; other.log is a plain file
  // whose name is not in NAMES and must stay.
  fs::create_directories(folder_ / "errors.log");
  fs::create_directories(outside_);
  write_file(outside_ / "target", "keep");
  write_file(folder_ / "other.log", "keep");
  std::error_code link_error;
  fs::create_symlink(outside_ / "target", folder_ / "browser.log", link_error);
  if (link_error)
    GTEST_SKIP() << "links cannot be made here: " << link_error.message();

  secure_log_folder(owned_, NAMES);

  // symlink_status checks that the link entry itself is gone, while the next checks show its
  // target and the unlisted file remain.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "browser.log")));
  EXPECT_FALSE(fs::exists(folder_ / "errors.log"));
  EXPECT_TRUE(fs::exists(folder_ / "other.log"));
  EXPECT_TRUE(fs::exists(outside_ / "target"));
  // The warnings come in the order of NAMES.
  EXPECT_EQ(
      capture_.records(),
      (std::vector<CapturedRecord>{
          {Level::Warn, "vt_cef", (folder_ / "browser.log").string() + " was a link: removed it"},
          {Level::Warn, "vt_cef",
           (folder_ / "errors.log").string() + " was a folder: removed it"}}));
}

}  // namespace
}  // namespace vt::cef_host
