#include "handler/sign_in_state.h"

#include <mutex>
#include <optional>
#include <utility>

#include "handler/completion.h"
#include "handler/control_pipe.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {
namespace {

// The process's one sign-in, as a cancel from outside finds it. Its lock is never held while
// the state lock is taken, so it has no place in the lock order.
struct ProcessSignIn {
  std::mutex mutex;
  std::weak_ptr<ClientState> state;        // guarded by mutex
  std::optional<std::string> early_story;  // guarded by mutex: a cancel kept for the record
};

ProcessSignIn& process_sign_in() {
  // Never destroyed: a signal's cancel may come while static destructors run.
  static auto* instance = new ProcessSignIn();
  return *instance;
}

// Makes `state` the one a cancel reaches; the story of a cancel that came first, if one did.
std::optional<std::string> attach(const std::shared_ptr<ClientState>& state) {
  ProcessSignIn& sign_in = process_sign_in();
  const std::lock_guard lock(sign_in.mutex);
  sign_in.state = state;
  return std::exchange(sign_in.early_story, std::nullopt);
}

}  // namespace

std::shared_ptr<ClientState> create_client_state(SignInPipes pipes) {
  auto state = make_client_state({}, std::move(pipes.result));
  if (pipes.control)
    start_control_pipe_watcher(state, std::move(pipes.control));
  if (std::optional<std::string> story = attach(state))
    deliver_outcome(state->lock(), vt::platform::Outcome::cancelled(), *story);
  return state;
}

void cancel_sign_in(std::string story) {
  std::shared_ptr<ClientState> state;
  {
    ProcessSignIn& sign_in = process_sign_in();
    const std::lock_guard lock(sign_in.mutex);
    state = sign_in.state.lock();
    if (!state) {
      if (!sign_in.early_story)
        sign_in.early_story = std::move(story);
      return;
    }
  }
  deliver_outcome(state->lock(), vt::platform::Outcome::cancelled(), story);
}

}  // namespace vt::cef_host
