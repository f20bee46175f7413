// The logging facade every module logs through: records with a level, a target naming the
// module ("vt_cef::window") and a message.
//
//   VT_INFO("vt_cef", "cleared {} entries of browser state in {}", count, path);
//
// Arguments are formatted (fmt) only when the record would be written: the maximum level is
// checked first (one relaxed atomic load), then the installed logger's target filter.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "log/level.h"
#include "log/logger.h"

namespace vt::log {

[[nodiscard]] bool enabled(Level level, std::string_view target) noexcept;
// Control characters in `message` (from outside texts: a login hint, a daemon's status message)
// reach no sink as they are: they are written as "\x1b" and "\u009b".
void write(Level level, std::string_view target, std::string_view message,
           CodeLocation where = {}) noexcept;

bool has_control_characters(std::string_view text) noexcept;
std::string escape_control_characters(std::string_view text);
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
