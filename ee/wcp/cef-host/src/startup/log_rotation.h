// Keeps a log that every run appends to from growing without bound where no logrotate runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vt::cef_host {

// Past this size the browser's log is rotated at the next start.
inline constexpr std::uintmax_t LOG_ROTATE_AT = std::uintmax_t{1} << 20;

// When `log` has grown past `rotate_at` bytes, moves it to "<log>.1", replacing the one before,
// so that at most two such files are kept. Nothing to do (a missing or small log) is no error.
// Only for a folder others cannot change: the names are used as paths.
std::error_code rotate_log(const std::filesystem::path& log, std::uintmax_t rotate_at);

}  // namespace vt::cef_host
