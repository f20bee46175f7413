/*
 * Builds the process logger from a LoggerConfig: a target filter over the configured levels, plus
 * a terminal sink or a system-log sink depending on standard output. It installs the logger once,
 * then sets the global maximum level.
 */
#include "log/install.h"

#include <cstdio>
#include <memory>

#include "log/filtered_logger.h"
#include "log/logger.h"
#include "log/system_log_sink.h"
#include "log/terminal_sink.h"
#include "os/process.h"

namespace vt::log {

LoggerConfig with_library_caps(LoggerConfig config) {
  for (const std::string_view target : LIBRARY_TARGETS) {
    config.target_levels.emplace_back(std::string(target), LevelFilter::Warn);
  }
  return config;
}

void install_logger(LoggerConfig config) {
  TargetFilter filter(config.level, std::move(config.target_levels));
  // This is read before the filter is moved into the logger, and it becomes the global maximum
  // only if installation succeeds.
  const LevelFilter highest = filter.max_level();

  std::unique_ptr<Sink> sink;
  if (vt::os::stdout_is_terminal()) {
    sink = make_terminal_sink();
  } else {
    sink = make_system_log_sink(config.app_name.resolve());
  }

  if (!set_logger(std::make_unique<FilteredLogger>(std::move(filter), std::move(sink)))) {
    std::fputs("Failed to setup logger\n", stderr);
    set_max_level(LevelFilter::Off);
    return;
  }
  set_max_level(highest);
}

}  // namespace vt::log
