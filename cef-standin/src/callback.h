// cef_callback_t: a one-shot continuation handed to the host (e.g. for RV_CONTINUE_ASYNC).
#pragma once

#include <functional>
#include <mutex>

#include "include/capi/cef_callback_capi.h"

#include "object.h"

namespace vt::standin {

class Callback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_callback_t";

  // `done(true)` on cont, `done(false)` on cancel or when dropped unanswered; called once.
  explicit Callback(std::move_only_function<void(bool)> done);
  cef_callback_t* c() { return &c_; }
  void complete(bool proceed);

 private:
  struct Slots;
  ~Callback() override;

  cef_callback_t c_{};
  std::mutex mutex_;
  std::move_only_function<void(bool)> done_;
};

}  // namespace vt::standin
