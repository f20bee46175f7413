// Emptying the browser's cache root so no browser state survives from one sign-in to the next.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "os/directory_listing.h"

namespace vt::cef_host {

// Creates `cache_root` with its parents if missing, then removes every entry in it (directory
// trees whole; links and junctions themselves, never their targets). Every failure is logged at
// Warn with target "vt_cef" and absorbed; when the listing could be read, ends with the Info
// line "cleared N entries of browser state in <cache_root>". Main thread, before CEF starts.
void clear_browser_state(const std::filesystem::path& cache_root);

// The same with the removal of one entry supplied by the caller (tests break removal here).
using EntryRemover = std::error_code (*)(const std::filesystem::path& entry);
void clear_browser_state(const std::filesystem::path& cache_root, EntryRemover remove_entry);

// After this many entries in a row that the listing could not read, the listing is taken as
// ended: a system that cannot get past a bad entry would otherwise keep the walk going forever.
inline constexpr std::size_t MAX_UNREADABLE_IN_A_ROW = 16;

// The walk: removes each listed entry of `cache_root`, skipping (silently, uncounted) the ones
// the listing could not read, and returns how many went.
using NextEntry = std::function<std::optional<vt::os::DirectoryListing::Entry>()>;
std::size_t remove_listed_entries(const std::filesystem::path& cache_root,
                                  const NextEntry& next_entry, EntryRemover remove_entry);

}  // namespace vt::cef_host
