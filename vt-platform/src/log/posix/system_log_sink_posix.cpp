/*
 * Builds the Linux system log: a JournaldSink on the rooted journal socket with terminal notices,
 * or a NullSink when no socket opens.
 */
#include "log/posix/journald_sink.h"
#include "log/system_log_sink.h"
#include "log/terminal_sink.h"
#include "os/paths.h"

namespace vt::log {

std::unique_ptr<Sink> make_system_log_sink(const std::string& app_name) {
  auto sink = JournaldSink::create(app_name, vt::os::rooted_path(JOURNAL_SOCKET_PATH),
                                   make_terminal_sink());
  if (!sink)
    return std::make_unique<NullSink>();
  return std::move(*sink);
}

}  // namespace vt::log
