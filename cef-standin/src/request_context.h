// cef_request_context_t: the global request context (cef_request_context_get_global_context,
// a browser host's get_request_context), one per cycle. What it serves is its preference
// manager (preferences.h) and its identity; every other slot stays NULL.
#pragma once

#include "include/capi/cef_request_context_capi.h"

#include "object.h"

namespace vt::standin {

class RequestContext final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_request_context_t";

  RequestContext();
  cef_request_context_t* c() { return &c_; }

 private:
  struct Slots;
  ~RequestContext() override = default;

  cef_request_context_t c_{};
};

// The cycle's global context, made when first asked for (null outside a cycle).
Ref<RequestContext> global_request_context();

// A cycle starts with the preferences' defaults and ends letting go of its context.
void begin_request_context_cycle();
void end_request_context_cycle();

}  // namespace vt::standin
