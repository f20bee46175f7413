// Opening a folder of the program's own below a system folder so that nobody else's link or
// rights decide where the program then writes or deletes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/expected.h"
#include "os/directory_access.h"

namespace vt::os {

// A folder the program owns (`owned`, one or more components) in a system folder (`base`, taken
// as the system resolves it).
struct OwnedPath {
  std::filesystem::path base;
  std::filesystem::path owned;

  std::filesystem::path full() const { return base / owned; }
};

// What had to be put right on the way, for the caller to report.
struct OwnedRepair {
  enum class Kind : std::uint8_t {
    replaced,    // not a folder (a link, a file): removed, a folder made in its place
    taken_back,  // a folder others could change: owner and rights reset
  };
  Kind kind;
  std::filesystem::path path;
  std::string was;  // "a link", "not a folder", "owned by uid 1000"
};

enum class WhenMissing : std::uint8_t { create, fail };

// Opens `path` one component at a time below its base, never following a link: a component
// that is not a real folder is removed (a link itself, never its target) and made anew, a
// missing one is made (or, with WhenMissing::fail, the open fails with no_such_file_or_directory),
// and one that others could change is taken back (see DirectoryAccess::take_back). Every such
// repair is appended to `repairs`, also when the open fails later. A missing base (only ever in
// a private development tree) is made too when asked to create.
vt::expected<OpenEntry, std::error_code> open_owned_directory(DirectoryAccess& access,
                                                              const OwnedPath& path,
                                                              WhenMissing when_missing,
                                                              std::vector<OwnedRepair>& repairs);

}  // namespace vt::os
