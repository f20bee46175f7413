/*
 * Runs a browser's work on the requested thread, at once when already there or else posted, and
 * skips it once the browser has closed.
 */
#include "affordance_support.h"

#include "threads.h"

namespace vt::standin {

void run_for(const Ref<Browser>& browser, cef_thread_id_t thread, Closure work) {
  if (browser->state() == Browser::State::closed) {
    return;
  }
  if (currently_on(thread)) {
    work();
    return;
  }
  post_closure(thread, [browser, work = std::move(work)]() mutable {
    if (browser->state() != Browser::State::closed) {
      work();
    }
  });
}

}  // namespace vt::standin
