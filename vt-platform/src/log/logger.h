// The process-wide logger behind the facade of log/log.h.
#pragma once

#include <memory>
#include <string_view>

#include "log/level.h"

namespace vt::log {

// A call site, as the logging macros capture it (std::source_location is not available with
// every compiler the project builds with).
struct CodeLocation {
  const char* file = "";
  unsigned line = 0;
  const char* function = "";
};

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  // Where the record was made; empty for records made without a call site.
  CodeLocation where{};
};

// A logger is called from any thread at any time; implementations synchronise themselves.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const noexcept = 0;
  virtual void log(const Record& record) noexcept = 0;
  virtual void flush() noexcept = 0;
};

// Installs the process's logger. Succeeds once per process; later calls return false and drop
// `logger`. The installed logger lives until the process ends.
[[nodiscard]] bool set_logger(std::unique_ptr<Logger> logger) noexcept;

// The most verbose level any record may have to reach the logger; checked before formatting.
void set_max_level(LevelFilter filter) noexcept;
LevelFilter max_level() noexcept;

namespace detail {
// For log/testing only: puts `logger` (which must outlive its use) in place of the current one
// without touching the install-once rule; returns the one it replaced.
Logger* exchange_logger_for_testing(Logger* logger) noexcept;
}  // namespace detail

}  // namespace vt::log
