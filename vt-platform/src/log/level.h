// Record levels and level filters.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::log {

// Most severe first.
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// Off lets nothing pass; every other filter lets its level and the more severe ones pass.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr bool passes(Level level, LevelFilter filter) noexcept {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

constexpr std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "TRACE";
}

}  // namespace vt::log
