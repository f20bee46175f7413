// Exported functions declared for later work that this stand-in does not serve yet: they link,
// answer "none" and record a fault so a test that relies on them notices.
#include "include/capi/cef_request_context_capi.h"
#include "include/capi/cef_values_capi.h"

#include "api_rules.h"
#include "records.h"
#include "standin/export.h"

extern "C" {

VT_STANDIN_API cef_dictionary_value_t* cef_dictionary_value_create(void) {
  if (!vt::standin::may_call("cef_dictionary_value_create",
                             vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  vt::standin::report_fault("cef_dictionary_value_create is not served by the stand-in");
  return nullptr;
}

// NULL stands for the global context wherever a context is taken.
VT_STANDIN_API cef_request_context_t* cef_request_context_get_global_context(void) {
  vt::standin::may_call("cef_request_context_get_global_context",
                        vt::standin::Allowed::while_running);
  return nullptr;
}

}  // extern "C"
