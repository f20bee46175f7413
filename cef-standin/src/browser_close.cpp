// Closing a browser: the page's beforeunload handler first (unless forced), then do_close and
// the window, as the framework closes one.
#include <utility>

#include "affordance.h"
#include "browser.h"
#include "threads.h"

namespace vt::standin {

void Browser::close(bool force) {
  if (!currently_on(TID_UI)) {
    post_closure(TID_UI, [self = Ref<Browser>::retain(this), force] { self->close(force); });
    return;
  }
  State expected = State::open;
  if (!state_.compare_exchange_strong(expected, State::closing)) {
    if (force && expected == State::closing && std::exchange(asking_before_unload_, false)) {
      close_later();
    }
    return;
  }
  if (force || !has_unload_handler_) {
    // A page without an unload handler agrees at once; the rest happens on a later turn.
    close_later();
    return;
  }
  asking_before_unload_ = true;
  ask_before_unload(Ref<Browser>::retain(this), [self = Ref<Browser>::retain(this)](bool leave) {
    if (!std::exchange(self->asking_before_unload_, false)) {
      return;  // a forced close went on meanwhile
    }
    if (leave) {
      self->close_later();
      return;
    }
    State closing = State::closing;
    self->state_.compare_exchange_strong(closing, State::open);
  });
}

void Browser::close_later() {
  post_closure(TID_UI, [self = Ref<Browser>::retain(this)] { self->run_close(); });
}

int Browser::try_close() {
  switch (state()) {
    case State::open:
      close(false);
      return 0;
    case State::closing:
      return 0;
    case State::ready_to_close:
    case State::closed:
      return 1;
  }
  return 1;
}

void Browser::run_close() {
  if (state() != State::closing) {
    return;
  }
  Ref<Browser> keep = Ref<Browser>::retain(this);
  int handled = 0;
  if (auto handler = life_span_handler(); handler && handler->do_close != nullptr) {
    handled = handler->do_close(handler.get(), to_host(Ref<Browser>::retain(this)));
  }
  State expected = State::closing;
  if (!state_.compare_exchange_strong(expected, State::ready_to_close)) {
    return;
  }
  Ref<BrowserViewBase> v = view();
  Ref<WindowView> window = v ? v->window() : nullptr;
  if (!window) {
    finish();
    return;
  }
  if (handled == 0) {
    // The framework closes the window; the browser ends with it.
    window->close();
  }
}

}  // namespace vt::standin
