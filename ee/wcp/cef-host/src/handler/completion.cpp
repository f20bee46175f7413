#include "handler/completion.h"

#include <memory>
#include <utility>

#include "handler/token_check.h"
#include "ui_tasks.h"

namespace vt::cef_host {

void deliver_outcome(ClientState::Locked locked, vt::platform::Outcome outcome) {
  write_result_once(locked.result_pipe(), std::move(outcome));
  const std::weak_ptr<ClientState> self_ref = locked.self_ref();
  locked.unlock();
  run_on_ui_thread(self_ref);
}

void complete_sign_in(ClientState::Locked locked, std::string_view completion_url) {
  // The daemon call runs with the state lock held: every other user of the record waits.
  vt::platform::Outcome outcome = check_completion_token(completion_url);
  deliver_outcome(std::move(locked), std::move(outcome));
}

}  // namespace vt::cef_host
