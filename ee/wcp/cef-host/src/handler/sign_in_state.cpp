#include "handler/sign_in_state.h"

#include <utility>

#include "handler/control_pipe.h"

namespace vt::cef_host {

std::shared_ptr<ClientState> create_client_state(SignInPipes pipes) {
  auto state = make_client_state({}, std::move(pipes.result));
  if (pipes.control)
    start_control_pipe_watcher(state, std::move(pipes.control));
  return state;
}

}  // namespace vt::cef_host
