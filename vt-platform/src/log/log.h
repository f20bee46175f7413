// The logging facade every module logs through: records with a level, a target naming the
// module ("vt_cef::window") and a message.
//
//   VT_INFO("vt_cef", "cleared {} entries of browser state in {}", count, path);
//
// Arguments are formatted (fmt) only when the record would be written: the maximum level is
// checked first (one relaxed atomic load), then the installed logger's target filter.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "log/level.h"
#include "log/logger.h"

namespace vt::log {

// The longest message a record carries, in bytes. A record is a line someone reads: the longest
// the program makes (a daemon's error text, a path) is well under 1 KiB, while an outside text
// in it (a 120 KB login hint) would otherwise be repeated whole on every line naming it. 8 KiB
// also goes to journald as one datagram and stays far below the Windows event log's limit on
// an insertion string (31,839 characters).
inline constexpr std::size_t MAX_RECORD_MESSAGE = 8 * 1024;

[[nodiscard]] bool enabled(Level level, std::string_view target) noexcept;
// Controls in `message` (from outside texts: a login hint, a daemon's status message) reach no
// sink as they are: they are written as escapes ("\x1b", "\u009b", "\u202e"; base/shown_text.h).
// A message longer than MAX_RECORD_MESSAGE is cut to it and ends in "…".
void write(Level level, std::string_view target, std::string_view message,
           CodeLocation where = {}) noexcept;

void flush() noexcept;

namespace detail {
void write_format_failure(Level level, std::string_view target) noexcept;

template <class... Args>
void format_and_write(CodeLocation where, Level level, std::string_view target,
                      fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    write(level, target, fmt::format(format, std::forward<Args>(args)...), where);
  } catch (...) {
    write_format_failure(level, target);
  }
}
}  // namespace detail

}  // namespace vt::log

#define VT_LOG(level, target, ...)                                                      \
  do {                                                                                  \
    const ::vt::log::Level vt_log_level_ = (level);                                     \
    const ::std::string_view vt_log_target_ = (target);                                 \
    if (::vt::log::enabled(vt_log_level_, vt_log_target_)) {                            \
      ::vt::log::detail::format_and_write(                                              \
          ::vt::log::CodeLocation{__FILE__, static_cast<unsigned>(__LINE__), __func__}, \
          vt_log_level_, vt_log_target_, __VA_ARGS__);                                  \
    }                                                                                   \
  } while (false)

#define VT_ERROR(target, ...) VT_LOG(::vt::log::Level::Error, target, __VA_ARGS__)
#define VT_WARN(target, ...) VT_LOG(::vt::log::Level::Warn, target, __VA_ARGS__)
#define VT_INFO(target, ...) VT_LOG(::vt::log::Level::Info, target, __VA_ARGS__)
#define VT_DEBUG(target, ...) VT_LOG(::vt::log::Level::Debug, target, __VA_ARGS__)
#define VT_TRACE(target, ...) VT_LOG(::vt::log::Level::Trace, target, __VA_ARGS__)
