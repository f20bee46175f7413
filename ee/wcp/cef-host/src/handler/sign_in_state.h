// The state of one sign-in as it starts: the pipes it owns and the watcher of the control pipe.
#pragma once

#include <memory>

#include "handler/client_state.h"
#include "handler/sign_in_pipes.h"

namespace vt::cef_host {

// The record of one sign-in, made before the daemon is asked so that the credential provider can
// cancel from the start: the result pipe in its slot, no header token yet. With a control pipe,
// also starts the control-pipe watcher thread on it (never joined); a thread that cannot be
// started stops the process with "failed to spawn thread". UI thread.
std::shared_ptr<ClientState> create_client_state(SignInPipes pipes);

}  // namespace vt::cef_host
