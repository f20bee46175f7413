/*
 * Wraps a move-only function as a cef_callback_t. cont runs it with true, cancel with false, and
 * destruction with false if neither came first. The function is taken under the mutex, so only the
 * first of these runs it.
 */
#include "callback.h"

namespace vt::standin {

struct Callback::Slots {
  static void CEF_CALLBACK cont(cef_callback_t* c) { object_of<Callback>(c)->complete(true); }
  static void CEF_CALLBACK cancel(cef_callback_t* c) { object_of<Callback>(c)->complete(false); }
};

Callback::Callback(std::move_only_function<void(bool)> done)
    : Object(kKind, &c_), done_(std::move(done)) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
  c_.cancel = &Slots::cancel;
}

Callback::~Callback() {
  complete(false);
}

void Callback::complete(bool proceed) {
  std::move_only_function<void(bool)> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(done_);
    done_ = nullptr;
  }
  if (done) {
    done(proceed);
  }
}

}  // namespace vt::standin
