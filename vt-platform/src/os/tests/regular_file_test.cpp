// Reading a small file whole: only a regular file within the limit is read, and nothing that
// stands at the name instead (a FIFO, a device, a link where links are refused) is waited on.
#include "os/regular_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/error_text.h"
#include "os/tests/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vt::os {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;
using testing::write_file;
using Kind = FileReadError::Kind;

// Kept small so the rows can sit right at and just past it: a 16-byte file is read, and a 17-byte
// file is too_large.
constexpr std::size_t LIMIT = 16;

// One table row: path and link rule, plus either the expected content or, when content is nullopt,
// the expected refusal kind.
struct ReadCase {
  std::string name;
  fs::path path;
  LinkRule links;
  std::optional<std::string> content;  // nullopt: refused with `refusal`
  Kind refusal = Kind::system;
};

TEST(ReadRegularFile, OnlyARegularFileWithinTheLimitIsRead) {
  TempTree tree;
  const fs::path dir = tree.path();
  write_file(dir / "small", "{\"debug\": true}");
  write_file(dir / "empty", "");
  write_file(dir / "at-limit", std::string(LIMIT, 'x'));
  write_file(dir / "past-limit", std::string(LIMIT + 1, 'x'));
  // Sparse: a size no read should start on.
  write_file(dir / "huge", "");
  // Resizing to 2^32 bytes makes a sparse file, which must be refused on its size as too_large
  // even with links followed.
  fs::resize_file(dir / "huge", std::uintmax_t{1} << 32);
  fs::create_directories(dir / "folder");

  std::vector<ReadCase> cases = {
      {"a file", dir / "small", LinkRule::refuse, "{\"debug\": true}"},
      {"an empty file", dir / "empty", LinkRule::refuse, ""},
      {"a file at the limit", dir / "at-limit", LinkRule::refuse, std::string(LIMIT, 'x')},
      {"a file past the limit", dir / "past-limit", LinkRule::refuse, std::nullopt,
       Kind::too_large},
      {"a sparse 4 GiB", dir / "huge", LinkRule::follow, std::nullopt, Kind::too_large},
      {"nothing", dir / "absent", LinkRule::follow, std::nullopt, Kind::system},
  };
#ifdef _WIN32
  // NUL opens, but it is not a regular file.
  cases.push_back({"the NUL device", "NUL", LinkRule::follow, std::nullopt, Kind::not_regular});
  // A folder cannot even be opened as a file here.
  cases.push_back({"a folder", dir / "folder", LinkRule::follow, std::nullopt, Kind::system});
#else
  // A FIFO with no writer, which a blocking read open would wait on; it must come back as
  // not_regular.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Links to a FIFO, to a device and to a regular file, used below with both link rules.
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  fs::create_symlink("/dev/zero", dir / "link-to-zero");
  fs::create_symlink(dir / "small", dir / "link-to-file");
  const std::vector<ReadCase> posix_cases = {
      {"a folder", dir / "folder", LinkRule::follow, std::nullopt, Kind::not_regular},
      {"a FIFO without a writer", dir / "fifo", LinkRule::refuse, std::nullopt, Kind::not_regular},
      {"a link to a FIFO", dir / "link-to-fifo", LinkRule::follow, std::nullopt, Kind::not_regular},
      {"a link to /dev/zero", dir / "link-to-zero", LinkRule::follow, std::nullopt,
       Kind::not_regular},
      {"/dev/zero", "/dev/zero", LinkRule::follow, std::nullopt, Kind::not_regular},
      {"a link to a file, followed", dir / "link-to-file", LinkRule::follow, "{\"debug\": true}"},
      {"a link to a file, refused", dir / "link-to-file", LinkRule::refuse, std::nullopt,
       Kind::link},
      {"a link to /dev/zero, refused", dir / "link-to-zero", LinkRule::refuse, std::nullopt,
       Kind::link},
      // Its size says 0; what it holds is longer than the limit.
      {"a file that says it is empty", "/proc/self/status", LinkRule::follow, std::nullopt,
       Kind::too_large},
  };
  // The POSIX rows go after the shared ones, so every row runs in the one loop below.
  cases.insert(cases.end(), posix_cases.begin(), posix_cases.end());
#endif
  // SCOPED_TRACE tags each failure with the row name; an ASSERT failing in one row stops the loop
  // there.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_regular_file(c.path, LIMIT, c.links);
    if (c.content) {
      // The error text is printed so that an unexpected refusal says why.
      ASSERT_TRUE(read.has_value()) << read.error().text();
      EXPECT_EQ(*read, *c.content);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind, c.refusal) << read.error().text();
    }
  }
}

#ifndef _WIN32
// A FIFO whose writer is there but writes nothing: refused on what the open found, not read.
TEST(ReadRegularFile, AFifoWithAWriterIsNotWaitedOn) {
  TempTree tree;
  const fs::path fifo = tree.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is opened first, because a non-blocking write-only open of a FIFO fails with ENXIO
  // while no reader has it open.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Data never comes through this FIFO, so the call has to refuse on what the open found instead
  // of reading.
  const auto read = read_regular_file(fifo, LIMIT, LinkRule::follow);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, Kind::not_regular);
  ::close(writer);
  ::close(reader);
}
#endif

TEST(ReadRegularFile, RefusalsHaveADisplayText) {
  // Each non-system kind has a fixed text, and the error code member is left empty.
  EXPECT_EQ((FileReadError{Kind::not_regular, {}}).text(), "not a regular file");
  EXPECT_EQ((FileReadError{Kind::link, {}}).text(), "a link");
  EXPECT_EQ((FileReadError{Kind::too_large, {}}).text(), "file too large");
  TempTree tree;
  const auto missing = read_regular_file(tree.path() / "absent", LIMIT, LinkRule::follow);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, Kind::system);
  // A system refusal carries its error code, and text() is error_text of that code.
  EXPECT_TRUE(missing.error().error);
  EXPECT_EQ(missing.error().text(), error_text(missing.error().error));
}

}  // namespace
}  // namespace vt::os
