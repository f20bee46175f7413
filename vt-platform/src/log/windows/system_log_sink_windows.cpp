/*
 * Returns an event log sink for app_name, or a NullSink if registering the source fails; the error
 * itself is dropped.
 */
#include "log/system_log_sink.h"
#include "log/windows/event_log_sink.h"

namespace vt::log {

std::unique_ptr<Sink> make_system_log_sink(const std::string& app_name) {
  auto sink = EventLogSink::create(app_name);
  if (!sink)
    return std::make_unique<NullSink>();
  return std::move(*sink);
}

}  // namespace vt::log
