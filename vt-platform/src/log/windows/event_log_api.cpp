/*
 * Holds a single process-wide table of event-log functions, set up on first use with the real
 * Win32 functions. The sink reads it through event_log_api(), and tests swap it through the
 * exchange function.
 */
#include "log/windows/event_log_api.h"

namespace vt::log {
namespace {

EventLogApi& current() noexcept {
  static EventLogApi api{&::RegisterEventSourceW, &::ReportEventW, &::DeregisterEventSource,
                         &::OutputDebugStringW};
  return api;
}

}  // namespace

const EventLogApi& event_log_api() noexcept {
  return current();
}

namespace detail {
EventLogApi exchange_event_log_api_for_testing(const EventLogApi& api) noexcept {
  // A copy of the old table is returned so the caller can put it back.
  const EventLogApi previous = current();
  current() = api;
  return previous;
}
}  // namespace detail

}  // namespace vt::log
