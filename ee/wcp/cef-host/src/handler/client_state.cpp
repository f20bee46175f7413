#include "handler/client_state.h"

#include <utility>

namespace vt::cef_host {

ClientState::ClientState(std::string header_token, vt::os::OwnedHandle result_pipe) noexcept
    : header_token_(std::move(header_token)), result_pipe_(std::move(result_pipe)) {}

// Members do the release: browser references go, and the slot closes a handle it still holds.
ClientState::~ClientState() = default;

std::shared_ptr<ClientState> make_client_state(std::string header_token,
                                               vt::os::OwnedHandle result_pipe) {
  std::shared_ptr<ClientState> state(
      new ClientState(std::move(header_token), std::move(result_pipe)));
  state->self_ref_ = state;
  return state;
}

}  // namespace vt::cef_host
