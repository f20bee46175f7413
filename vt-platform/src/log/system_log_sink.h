#pragma once

#include <memory>
#include <string>

#include "log/sink.h"

namespace vt::log {

// journald's native socket; on Linux the logger uses vt::os::rooted_path() of it, so a private
// VT_ROOT tree also captures the system log.
inline constexpr std::string_view JOURNAL_SOCKET_PATH = "/run/systemd/journal/socket";

// The system log under `app_name` (Windows: an event source; Linux: SYSLOG_IDENTIFIER). When it
// cannot be opened the result is a NullSink: records are dropped without a word.
std::unique_ptr<Sink> make_system_log_sink(const std::string& app_name);

}  // namespace vt::log
