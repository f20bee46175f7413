/*
 * Writes the PREFERENCES list into the framework's global request context, one value at a time,
 * and logs a warning for each value the framework will not take; nothing is retried.
 */
#include "lockdown/preferences.h"

#include <string>

#include "include/capi/cef_request_context_capi.h"
#include "include/capi/cef_values_capi.h"

#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "lockdown/policy.h"
#include "log/log.h"

namespace vt::cef_host::lockdown {
namespace {

// The framework's error text, or a reason of ours when it gave none.
std::string set_preference(cef_request_context_t& context, const Preference& preference) {
  auto value = CefRef<cef_value_t>::adopt(cef_value_create());
  if (!value)
    return "no value could be made";
  if (preference.is_boolean)
    value->set_bool(value.get(), preference.value);
  else
    value->set_int(value.get(), preference.value);
  const CefString name(preference.name);
  cef_string_t error{};
  // The request context starts with the preference manager as its base member, so the preference
  // calls go through that member.
  cef_preference_manager_t& manager = context.base;
  const int done = manager.set_preference(&manager, name.get(), value.pass(), &error);
  // The error string is copied before it is cleared, and it is cleared on both paths, so its
  // memory is freed whether or not the set worked.
  std::string text = to_utf8(&error);
  cef_string_utf16_clear(&error);
  if (done != 0)
    return {};
  // An empty result means success, so a failure with no error text is reported as "refused" to
  // keep it non-empty.
  return text.empty() ? "refused" : text;
}

}  // namespace

void apply_preferences() {
  auto context = CefRef<cef_request_context_t>::adopt(cef_request_context_get_global_context());
  if (!context) {
    VT_WARN(LOG_TARGET, "no global request context: printing, DevTools and downloads stay on");
    return;
  }
  // A failure logs and moves on to the next preference, so one refusal does not stop the others.
  for (const Preference& preference : PREFERENCES) {
    if (const std::string error = set_preference(*context.get(), preference); !error.empty())
      VT_WARN(LOG_TARGET, "could not set preference {}: {}", preference.name, error);
  }
}

}  // namespace vt::cef_host::lockdown
