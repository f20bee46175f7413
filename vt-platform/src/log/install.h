// Building and installing the process logger (once, at start-up).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "log/level.h"

namespace vt::log {

struct LoggerConfig {
  LevelFilter level = LevelFilter::Trace;
  vt::platform::PlatformString app_name;
  std::vector<std::pair<std::string, LevelFilter>> target_levels;
};

// Target prefixes of the supporting libraries, in the order with_library_caps adds them.
inline constexpr std::string_view LIBRARY_TARGETS[] = {
    "nghttp2",
    "vt_platform::http2::util",
    "asio",
    "vt_platform::http2",
    "vt_platform::grpc::client",
    "vt_platform::grpc::middleware",
    "vt_platform::trace::span",
};

// `config` with each supporting library capped at Warn, appended in LIBRARY_TARGETS order.
LoggerConfig with_library_caps(LoggerConfig config);

// Installs the process logger: the terminal writer on standard error when standard output is a
// terminal, otherwise the system log under app_name.resolve() (Windows event log; Linux journald
// at rooted_path(JOURNAL_SOCKET_PATH)); a system log that cannot be opened drops every record.
// Then raises the maximum level to the most verbose filter in `config`. A second call writes
// "Failed to setup logger" to standard error and sets the maximum level to Off.
void install_logger(LoggerConfig config);

}  // namespace vt::log
