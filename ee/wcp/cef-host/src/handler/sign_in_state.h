// The state of one sign-in as it starts: the pipes it owns, the watcher of the control pipe,
// and the way a cancel from outside both pipes (a termination signal) reaches it.
#pragma once

#include <memory>
#include <string>

#include "handler/client_state.h"
#include "handler/sign_in_pipes.h"

namespace vt::cef_host {

// The record of one sign-in, made before the daemon is asked so that the credential provider can
// cancel from the start: the result pipe in its slot, no header token yet. With a control pipe,
// also starts the control-pipe watcher thread on it (never joined); a thread that cannot be
// started stops the process with "failed to spawn thread". From now on cancel_sign_in reaches
// this record; a cancel that came before it is delivered here, before the daemon is asked.
// UI thread.
std::shared_ptr<ClientState> create_client_state(SignInPipes pipes);

// Ends the process's sign-in as a cancel with `story` as its outcome line, the way the control
// pipe's cancel does (deliver_outcome: `cancelled` unless an outcome was written first, then
// every browser closed on the UI thread). Without a live record the cancel is kept for the next
// one create_client_state makes: one that comes before the sign-in's record still gives the
// result slot `cancelled` once it exists. The first kept story wins. Any thread, without the
// state lock.
void cancel_sign_in(std::string story);

}  // namespace vt::cef_host
