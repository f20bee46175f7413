// The host's own folders (browser state, logs), opened so that nobody else's link or rights
// decide where the host, running as the system, writes or deletes.
#pragma once

#include <span>
#include <string_view>
#include <system_error>

#include "base/expected.h"
#include "os/directory_access.h"
#include "os/owned_directory.h"

namespace vt::cef_host {

// vt::os::open_owned_directory, with each repair logged at Warn with target "vt_cef":
// "<path> was a link: removed it and made a folder in its place" or
// "took back <path>: it was owned by uid 1000".
vt::expected<vt::os::OpenEntry, std::error_code> open_owned_folder(const vt::os::OwnedPath& folder,
                                                                   vt::os::WhenMissing when_missing,
                                                                   vt::os::DirectoryAccess& access);

// The log folder, which the host does not create: when it exists it is taken back like any
// folder of ours, and whatever stands at a log file's name without being a file (a link, a
// folder) is removed with a Warn line, so the browser and the error reporter write only there.
// True when the folder is there and the host's own.
bool secure_log_folder(const vt::os::OwnedPath& folder, std::span<const std::string_view> log_names,
                       vt::os::DirectoryAccess& access = vt::os::system_directories());

}  // namespace vt::cef_host
