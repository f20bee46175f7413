/*
 * Ends the sign-in with one outcome. complete_sign_in runs the daemon's token check without the
 * lock, then takes the lock again and passes the guard to deliver_outcome, which writes the
 * result, stops the daemon calls, unlocks and schedules the browsers' closing.
 */
#include "handler/completion.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "handler/token_check.h"
#include "handler/ui_tasks.h"

namespace vt::cef_host {

void deliver_outcome(ClientState::Locked locked, vt::platform::Outcome outcome,
                     std::string_view story) {
  const std::string line =
      locked.timeline().told(story.empty() ? outcome_story(outcome) : std::string(story));
  write_result_once(locked.result_pipe(), std::move(outcome), line);
  locked.end_daemon_calls();
  // This is copied while the lock is still held, because the guard cannot be used after unlock().
  const std::weak_ptr<ClientState> self_ref = locked.self_ref();
  locked.unlock();
  run_on_ui_thread(self_ref);
}

void complete_sign_in(ClientState& state, std::string_view completion_url) {
  state.lock().timeline().completion_seen();
  // A cancellation arriving during this call triggers the stop token and ends the wait.
  const TokenCheckOutcome checked = check_completion(completion_url, state.daemon_calls_stop());
  ClientState::Locked locked = state.lock();
  locked.timeline().token_checked();
  // Only a rejection gets its own story. The other outcomes get their story from outcome_story.
  const bool rejected = std::holds_alternative<TokenRejected>(checked);
  deliver_outcome(std::move(locked), outcome_of(checked),
                  rejected ? "token rejected by the daemon" : std::string_view());
}

}  // namespace vt::cef_host
