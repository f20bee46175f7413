/*
 * Keeps the phase in one atomic, readable and settable from any thread.
 */
#include "phase.h"

#include <atomic>

namespace vt::standin {
namespace {

std::atomic<Phase> g_phase{Phase::before_initialize};

}  // namespace

Phase phase() {
  return g_phase.load();
}

void set_phase(Phase phase) {
  g_phase.store(phase);
}

void restart_phase_if_ended() {
  Phase ended = Phase::refused;
  // Only refused or shut_down become before_initialize; running is left alone.
  if (!g_phase.compare_exchange_strong(ended, Phase::before_initialize)) {
    ended = Phase::shut_down;
    g_phase.compare_exchange_strong(ended, Phase::before_initialize);
  }
}

}  // namespace vt::standin
