/*
 * Renames an oversized log aside at start, leaving missing logs and anything but a plain file
 * alone.
 */
#include "startup/log_rotation.h"

namespace vt::cef_host {

std::error_code rotate_log(const std::filesystem::path& log, std::uintmax_t rotate_at) {
  std::error_code error;
  // symlink_status does not follow links, so a link in the log's place is skipped, never its
  // target renamed.
  const std::filesystem::file_status status = std::filesystem::symlink_status(log, error);
  if (error)
    return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
  if (!std::filesystem::is_regular_file(status))
    return {};
  const std::uintmax_t size = std::filesystem::file_size(log, error);
  if (error || size <= rotate_at)
    return error;
  std::filesystem::path previous = log;
  previous += ".1";
  std::filesystem::rename(log, previous, error);
  return error;
}

}  // namespace vt::cef_host
