// Emptying the browser's cache root so no browser state survives from one sign-in to the next.
#pragma once

#include "os/directory_access.h"
#include "os/owned_directory.h"

namespace vt::cef_host {

// Opens `cache_root` as a folder of the host's own (see owned_folders.h; made if missing), then
// removes every entry in it that no living host holds (see sign_in_folder.h): directory trees
// whole, links and junctions themselves, never their targets; the folders of sign-ins still
// running stay. Every failure is logged at Warn with target "vt_cef" and absorbed; when the
// folder could be listed, ends with the Info line
// "cleared N entries of browser state in <cache_root>, kept M in use".
// Main thread, before CEF starts.
void clear_browser_state(const vt::os::OwnedPath& cache_root,
                         vt::os::DirectoryAccess& access = vt::os::system_directories());

}  // namespace vt::cef_host
