/*
 * Enforces the framework's phase and thread rules: each check reads the current phase or thread
 * and, when the call is not allowed, records a fault naming the call and returns false.
 */
#include "api_rules.h"

#include <fmt/core.h>

#include "records.h"
#include "threads.h"

namespace vt::standin {
namespace {

std::string_view ended_by(Phase phase) {
  return phase == Phase::refused ? "a refused cef_initialize" : "cef_shutdown";
}

}  // namespace

bool may_call(std::string_view function, Allowed allowed) {
  switch (const Phase now = phase()) {
    case Phase::running:
      return true;
    case Phase::before_initialize:
      if (allowed == Allowed::while_running) {
        report_fault(fmt::format("{} called before cef_initialize", function));
        return false;
      }
      return true;
    case Phase::refused:
      if (allowed == Allowed::after_refusal_too) {
        return true;
      }
      // Apart from cef_get_exit_code, a refused start ends calls just as a shutdown does, so it
      // shares that fault.
      [[fallthrough]];
    case Phase::shut_down:
      report_fault(fmt::format("{} called after {}", function, ended_by(now)));
      return false;
  }
  return false;
}

bool on_ui_thread(std::string_view function) {
  if (currently_on(TID_UI)) {
    return true;
  }
  report_fault(fmt::format("{} called off the UI thread", function));
  return false;
}

bool may_call_slot(std::string_view kind, unsigned long long id) {
  const Phase now = phase();
  // Slot calls are allowed before cef_initialize as well; only the two ended phases refuse them.
  if (now != Phase::refused && now != Phase::shut_down) {
    return true;
  }
  report_fault(fmt::format("call on {} #{} after {}", kind, id, ended_by(now)));
  return false;
}

}  // namespace vt::standin
