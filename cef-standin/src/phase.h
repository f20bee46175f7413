// Where the process stands in the framework's life: what api_rules checks every call against.
#pragma once

namespace vt::standin {

enum class Phase {
  before_initialize,  // a new process (or reset_records() between in-process runs)
  running,            // cef_initialize returned 1, until cef_shutdown returns
  refused,            // cef_initialize returned 0
  shut_down,          // cef_shutdown returned
};

Phase phase();
void set_phase(Phase phase);
// Between in-process runs: a process that ended its framework starts over as a new one.
void restart_phase_if_ended();

}  // namespace vt::standin
