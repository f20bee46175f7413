// The direct entries of one directory, read one at a time in the order the file system gives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "base/expected.h"

namespace vt::os {

class DirectoryListing {
 public:
  // One entry's name, or why the listing could not read that entry.
  using Entry = vt::expected<std::filesystem::path, std::error_code>;

  static vt::expected<DirectoryListing, std::error_code> open(
      const std::filesystem::path& directory);

  DirectoryListing(DirectoryListing&&) noexcept;
  DirectoryListing& operator=(DirectoryListing&&) noexcept;
  ~DirectoryListing();

  // The next entry other than "." and ".."; nothing once the listing is exhausted. After an
  // entry that could not be read, the next call asks the system again: whether it gets past
  // that entry is the system's affair, so callers bound how many failures they accept.
  std::optional<Entry> next();

 private:
  struct State;
  explicit DirectoryListing(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace vt::os
