/*
 * POSIX side of DirectoryListing: the DIR stream lives in a heap State that the listing owns, so a
 * move passes the stream along and destruction closes it once.
 */
#include <dirent.h>
#include <errno.h>

#include <cstring>
#include <utility>

#include "os/directory_listing.h"

namespace vt::os {

struct DirectoryListing::State {
  explicit State(DIR* opened) noexcept : dir(opened) {}
  // Not copyable, so no two owners can call closedir on one stream.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // closedir also closes the descriptor that opendir opened.
  ~State() { ::closedir(dir); }
  DIR* dir;
};

vt::expected<DirectoryListing, std::error_code> DirectoryListing::open(
    const std::filesystem::path& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr)
    return vt::unexpected(std::error_code(errno, std::generic_category()));
  return DirectoryListing(std::make_unique<State>(dir));
}

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) noexcept
    : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

// Skips "." and "..", returns nullopt at the end, and resets errno so the end and a failure can be
// told apart; it needs a listing that still holds its state, not one moved from.
std::optional<DirectoryListing::Entry> DirectoryListing::next() {
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno == 0)
        return std::nullopt;
      return Entry(vt::unexpected(std::error_code(errno, std::generic_category())));
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      return Entry(std::filesystem::path(entry->d_name));
  }
}

}  // namespace vt::os
