/*
 * Lists a directory's names one at a time, leaving out . and .., through FindFirstFileExW and
 * FindNextFileW. open reads the first entry ahead into State, which owns the find handle, and next
 * hands that entry out before fetching more. A failed read comes back as an Entry holding the
 * error, and the end gives nullopt.
 */
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "os/directory_listing.h"

namespace vt::os {

// The destructor closes the find handle unless it is the invalid one of an empty listing.
struct DirectoryListing::State {
  State(HANDLE opened, const WIN32_FIND_DATAW& first) noexcept : find(opened), data(first) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (find != INVALID_HANDLE_VALUE)
      ::FindClose(find);
  }
  HANDLE find;
  WIN32_FIND_DATAW data;
  bool first_pending = true;  // FindFirstFileExW already read the first entry
  bool ended = false;
};

vt::expected<DirectoryListing, std::error_code> DirectoryListing::open(
    const std::filesystem::path& directory) {
  // The trailing \* matches every name in the directory.
  const std::wstring pattern = directory.native() + L"\\*";
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory with nothing in it at all (not even "."), as a drive's root may be.
    if (error != ERROR_FILE_NOT_FOUND)
      return vt::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
    // This listing is already ended, so next returns nullopt at once and no FindClose runs.
    auto state = std::make_unique<State>(INVALID_HANDLE_VALUE, data);
    state->ended = true;
    return DirectoryListing(std::move(state));
  }
  return DirectoryListing(std::make_unique<State>(find, data));
}

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) noexcept
    : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

std::optional<DirectoryListing::Entry> DirectoryListing::next() {
  State& s = *state_;
  while (!s.ended) {
    // exchange yields true only on the first call, which uses the entry open read, and later calls
    // fetch the next one.
    if (!std::exchange(s.first_pending, false) && !::FindNextFileW(s.find, &s.data)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) {
        s.ended = true;
        break;
      }
      // ended stays false here, so a later next tries FindNextFileW again.
      return Entry(
          vt::unexpected(std::error_code(static_cast<int>(error), std::system_category())));
    }
    const std::wstring_view name = s.data.cFileName;
    if (name != L"." && name != L"..")
      return Entry(std::filesystem::path(name));
  }
  return std::nullopt;
}

}  // namespace vt::os
