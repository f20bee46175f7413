#include "handler/completion.h"

#include <memory>
#include <utility>

#include "handler/token_check.h"
#include "ui_tasks.h"

namespace vt::cef_host {

void deliver_outcome(ClientState::Locked locked, vt::platform::Outcome outcome) {
  write_result_once(locked.result_pipe(), std::move(outcome));
  locked.end_daemon_calls();
  const std::weak_ptr<ClientState> self_ref = locked.self_ref();
  locked.unlock();
  run_on_ui_thread(self_ref);
}

void complete_sign_in(ClientState& state, std::string_view completion_url) {
  vt::platform::Outcome outcome = check_completion_token(completion_url, state.daemon_calls_stop());
  deliver_outcome(state.lock(), std::move(outcome));
}

}  // namespace vt::cef_host
