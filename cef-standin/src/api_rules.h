// The framework's rules on when and where its functions may be called, enforced. A call that
// breaks one is a fault (recorded, and failing the test that made it) and does nothing.
//
// When: the framework serves a process from cef_initialize to cef_shutdown. Before
// cef_initialize only the process hand-over, command lines, strings and value objects work;
// after a refused cef_initialize only cef_get_exit_code; after cef_shutdown nothing, from any
// thread, objects' slots included.
// Where: views, windows and the message loop belong to the UI thread.
#pragma once

#include <string_view>

#include "phase.h"

namespace vt::standin {

enum class Allowed {
  before_initialize_too,  // also before cef_initialize
  while_running,          // only between cef_initialize and cef_shutdown
  after_refusal_too,      // cef_get_exit_code: also after a refused cef_initialize
};

// False (and a fault naming `function`) when `function` may not be called now.
bool may_call(std::string_view function, Allowed allowed);

// False (and a fault naming `function`) off the UI thread.
bool on_ui_thread(std::string_view function);

// For slot calls on an object of `kind`: false (and a fault) once the framework has ended.
bool may_call_slot(std::string_view kind, unsigned long long id);

}  // namespace vt::standin
