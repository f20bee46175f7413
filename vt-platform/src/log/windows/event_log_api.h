// The event-log calls the sink makes, behind a seam: tests put a scoped fake in place to see
// every call (the event-log functions under Wine succeed and record nothing).
#pragma once

#include <windows.h>

namespace vt::log {

struct EventLogApi {
  decltype(&::RegisterEventSourceW) register_event_source;
  decltype(&::ReportEventW) report_event;
  decltype(&::DeregisterEventSource) deregister_event_source;
  decltype(&::OutputDebugStringW) output_debug_string;
};

// The calls in force; the real Win32 functions unless a test replaced them.
const EventLogApi& event_log_api() noexcept;

namespace detail {
// Installs `api` and returns the one it replaced. Tests only, while no sink is in use.
EventLogApi exchange_event_log_api_for_testing(const EventLogApi& api) noexcept;
}  // namespace detail

}  // namespace vt::log
