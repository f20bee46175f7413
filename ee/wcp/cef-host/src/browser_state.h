// Emptying the browser's cache root so no browser state survives from one sign-in to the next.
#pragma once

#include <filesystem>
#include <system_error>

namespace vt::cef_host {

// Creates `cache_root` with its parents if missing, then removes every entry in it (directory
// trees whole; links and junctions themselves, never their targets). Every failure is logged at
// Warn with target "vt_cef" and absorbed; when the listing could be read, ends with the Info
// line "cleared N entries of browser state in <cache_root>". Main thread, before CEF starts.
void clear_browser_state(const std::filesystem::path& cache_root);

// The same with the removal of one entry supplied by the caller (tests break removal here).
using EntryRemover = std::error_code (*)(const std::filesystem::path& entry);
void clear_browser_state(const std::filesystem::path& cache_root, EntryRemover remove_entry);

}  // namespace vt::cef_host
