// What the stand-in observed: lifecycle calls, faults, recorded inputs. Read through
// standin/control.h. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/control.h"

namespace vt::standin {

// VT_STANDIN_TRACE is set (and not 0): calls and engine events go to stderr too.
bool tracing();

// Appends to the call log (and writes it to stderr when tracing).
void note_call(std::string_view function);

// Host misuse the stand-in survives: written to stderr and kept for faults().
void report_fault(std::string text);

// Misuse that leaves no sound way on (e.g. a call on an object that does not exist).
[[noreturn]] void fatal_fault(std::string text);

void note_api_hash_version(int version);
void note_execute_process(ExecuteProcessCall call);
void note_settings(RecordedSettings settings);

// What cef_execute_process returns for a sub-process (set_sub_process_exit_code, or
// VT_STANDIN_SUB_PROCESS_EXIT_CODE for a process; 0 by default).
int sub_process_exit_code();

// Whether browser views make their browsers on a later turn (defer_browser_creation).
bool browser_creation_deferred();

// One-shot: true once after fail_next_initialize().
bool take_initialize_failure();
// One-shot: true once per fail_next_call(function).
bool take_call_failure(std::string_view function);

void note_request(RequestRecord request);
void note_delayed_post(std::int64_t delay_ms);

void set_shutdown_report(std::vector<std::string> lines);

// An escape (affordance.h report_escape): kept for escapes(); a problem like a fault.
void note_escape(std::string text);

// True once anything leaked, a fault or an escape was seen in this process.
bool problems_seen();
void note_problem();

}  // namespace vt::standin
