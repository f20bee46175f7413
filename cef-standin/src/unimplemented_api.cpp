// Exported functions declared for later work that this stand-in does not serve yet: they link,
// answer "none" and record a fault so a test that relies on them notices.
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

}  // extern "C"
