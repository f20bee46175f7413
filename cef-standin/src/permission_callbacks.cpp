/*
 * Wires the C function slots of the two permission callbacks to their OneAnswer, so each slot
 * turns the host's call into the one answer. A callback released unanswered gives 0 permissions or
 * CEF_PERMISSION_RESULT_IGNORE.
 */
#include "permission_callbacks.h"

#include <fmt/core.h>

#include "records.h"

namespace vt::standin {

struct MediaAccessCallback::Slots {
  static void CEF_CALLBACK cont(cef_media_access_callback_t* c, uint32_t allowed_permissions) {
    MediaAccessCallback* callback = object_of<MediaAccessCallback>(c);
    // Zero passes through as a refusal; any other value must equal the request exactly. For
    // requested 0x3 and allowed 0x1, the fault is reported and done gets 0.
    if (allowed_permissions != 0 && allowed_permissions != callback->requested_) {
      report_fault(fmt::format("{} #{} continued with permissions {:#x}, not the requested {:#x}",
                               callback->kind(), callback->id(), allowed_permissions,
                               callback->requested_));
      allowed_permissions = 0;
    }
    callback->answer_.give(*callback, allowed_permissions);
  }
  static void CEF_CALLBACK cancel(cef_media_access_callback_t* c) {
    MediaAccessCallback* callback = object_of<MediaAccessCallback>(c);
    // Cancelling is the same answer as continuing with nothing allowed, and it counts as the one
    // answer.
    callback->answer_.give(*callback, 0);
  }
};

MediaAccessCallback::MediaAccessCallback(std::uint32_t requested,
                                         std::move_only_function<void(std::uint32_t)> done)
    : Object(kKind, &c_), requested_(requested), answer_(std::move(done), 0) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
  c_.cancel = &Slots::cancel;
}

struct PermissionPromptCallback::Slots {
  static void CEF_CALLBACK cont(cef_permission_prompt_callback_t* c,
                                cef_permission_request_result_t result) {
    PermissionPromptCallback* callback = object_of<PermissionPromptCallback>(c);
    // The result reaches done unchecked, whatever enum value the host passed.
    callback->answer_.give(*callback, result);
  }
};

PermissionPromptCallback::PermissionPromptCallback(
    std::move_only_function<void(cef_permission_request_result_t)> done)
    : Object(kKind, &c_), answer_(std::move(done), CEF_PERMISSION_RESULT_IGNORE) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
}

}  // namespace vt::standin
