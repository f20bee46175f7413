/*
 * Turns the fixed path texts into paths through vt::os::rooted_path, and pairs each owned folder
 * with the system base above it, so that only the part below that base is the host's own.
 */
#include "startup/host_paths.h"

#include <fmt/format.h>

#include "os/paths.h"

namespace vt::cef_host {

std::filesystem::path cache_root_dir() {
  return vt::os::rooted_path(CACHE_ROOT_DIR);
}
std::filesystem::path chromium_log_file() {
  return vt::os::rooted_path(CHROMIUM_LOG_FILE);
}
std::filesystem::path error_report_file() {
  return vt::os::rooted_path(ERROR_REPORT_FILE);
}

vt::os::OwnedPath cache_root() {
  return {vt::os::rooted_path(CACHE_ROOT_BASE), std::filesystem::path(CACHE_ROOT_OWNED)};
}

vt::os::OwnedPath log_folder() {
  return {vt::os::rooted_path(LOG_FOLDER_BASE), std::filesystem::path(LOG_FOLDER_OWNED)};
}

// Shares the log folder's base, with an owned part one level deeper.
vt::os::OwnedPath report_folder() {
  return {vt::os::rooted_path(LOG_FOLDER_BASE), std::filesystem::path(REPORT_FOLDER_OWNED)};
}

std::string user_agent() {
  return fmt::format("vantorine Platform/WCP/CredProvider@{} (CEF {})", PRODUCT_VERSION,
                     CEF_VERSION_TEXT);
}

}  // namespace vt::cef_host
