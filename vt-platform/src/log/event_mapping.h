// How a record's level shows up in the system logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/level.h"

namespace vt::log {

// ReportEventW event types.
inline constexpr std::uint16_t EVENT_TYPE_ERROR = 1;        // EVENTLOG_ERROR_TYPE
inline constexpr std::uint16_t EVENT_TYPE_WARNING = 2;      // EVENTLOG_WARNING_TYPE
inline constexpr std::uint16_t EVENT_TYPE_INFORMATION = 4;  // EVENTLOG_INFORMATION_TYPE

// Event identifiers: severity in the top two bits (11 error, 10 warning, 01 informational), the
// level number 1 to 5 in the low bits. The executable's message table maps each to "%1".
constexpr std::uint32_t event_id(Level level) noexcept {
  constexpr std::uint32_t ERROR_SEVERITY = 0xC0000000;
  constexpr std::uint32_t WARNING_SEVERITY = 0x80000000;
  constexpr std::uint32_t INFORMATIONAL_SEVERITY = 0x40000000;
  const auto number = static_cast<std::uint32_t>(level);
  switch (level) {
    case Level::Error:
      return ERROR_SEVERITY | number;
    case Level::Warn:
      return WARNING_SEVERITY | number;
    case Level::Info:
    case Level::Debug:
    case Level::Trace:
      return INFORMATIONAL_SEVERITY | number;
  }
  return INFORMATIONAL_SEVERITY | number;
}

constexpr std::uint16_t event_type(Level level) noexcept {
  switch (level) {
    case Level::Error:
      return EVENT_TYPE_ERROR;
    case Level::Warn:
      return EVENT_TYPE_WARNING;
    case Level::Info:
    case Level::Debug:
    case Level::Trace:
      return EVENT_TYPE_INFORMATION;
  }
  return EVENT_TYPE_INFORMATION;
}

// The longest insertion string ReportEventW takes, in UTF-16 code units.
inline constexpr std::size_t MAX_EVENT_STRING = 31'839;

// `text` as one insertion string: a longer one is cut to MAX_EVENT_STRING units, never inside a
// surrogate pair, and ends in "\u2026".
inline std::u16string fit_event_string(std::u16string text) {
  if (text.size() <= MAX_EVENT_STRING)
    return text;
  std::size_t keep = MAX_EVENT_STRING - 1;
  if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
    --keep;
  text.resize(keep);
  text.push_back(u'\u2026');
  return text;
}

// journald PRIORITY (syslog severities: 3 err, 4 warning, 6 info, 7 debug).
constexpr int journald_priority(Level level) noexcept {
  switch (level) {
    case Level::Error:
      return 3;
    case Level::Warn:
      return 4;
    case Level::Info:
      return 6;
    case Level::Debug:
    case Level::Trace:
      return 7;
  }
  return 7;
}

}  // namespace vt::log
