// The answers the permission handler gives: cef_media_access_callback_t (camera, microphone,
// screen) and cef_permission_prompt_callback_t (every other prompt). Any thread.
#pragma once

#include <cstdint>

#include "include/capi/cef_permission_handler_capi.h"

#include "object.h"
#include "one_answer.h"

namespace vt::standin {

class MediaAccessCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_media_access_callback_t";

  // `done` gets the permissions the host allowed: `requested` or none (cancelled, dropped). The
  // framework takes all of a request or nothing: a part is a fault and allows nothing.
  MediaAccessCallback(std::uint32_t requested, std::move_only_function<void(std::uint32_t)> done);
  cef_media_access_callback_t* c() { return &c_; }
  void withdraw() { answer_.withdraw("on_request_media_access_permission"); }

 private:
  struct Slots;
  ~MediaAccessCallback() override = default;

  cef_media_access_callback_t c_{};
  const std::uint32_t requested_;
  OneAnswer<std::uint32_t> answer_;
};

class PermissionPromptCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_permission_prompt_callback_t";

  // `done` gets the host's result; CEF_PERMISSION_RESULT_IGNORE when it dropped the callback.
  explicit PermissionPromptCallback(
      std::move_only_function<void(cef_permission_request_result_t)> done);
  cef_permission_prompt_callback_t* c() { return &c_; }
  void withdraw() { answer_.withdraw("on_show_permission_prompt"); }

 private:
  struct Slots;
  ~PermissionPromptCallback() override = default;

  cef_permission_prompt_callback_t c_{};
  OneAnswer<cef_permission_request_result_t> answer_;
};

}  // namespace vt::standin
