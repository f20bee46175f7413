#include "handler/termination_signals.h"

namespace vt::cef_host {

void cancel_on_termination_signals() {
  // A GUI-subsystem process gets neither signal nor console control event.
}

}  // namespace vt::cef_host
