// The control-pipe watcher: lets the credential provider end the sign-in at any time.
//
// One thread per process waits for one byte on the control pipe. Whatever ends the wait (a
// byte, the writer closing its end, a read error) cancels the sign-in: `cancelled` goes to the
// result pipe unless an outcome was written first, and the browsers are closed on the UI
// thread. At most one byte is taken, and the pipe is closed before the thread ends.
#pragma once

#include <memory>
#include <system_error>
#include <variant>

#include "os/handle.h"

namespace vt::cef_host {

class ClientState;

// What ended the wait.
struct ControlByteRead {};    // the credential provider asked the window to close
struct ControlPipeClosed {};  // the writer closed its end (a broken pipe counts as this)
struct ControlReadFailed {
  std::error_code error;
};
using ControlPipeEvent = std::variant<ControlByteRead, ControlPipeClosed, ControlReadFailed>;

// Blocks in one read of at most one byte and says what ended it. Interrupted reads are
// repeated (there is no such thing on Windows, and the read has not happened yet); a
// non-blocking pipe that is empty is waited on until it has a byte or its end.
ControlPipeEvent wait_for_control_event(vt::os::NativeHandle control_pipe);

// The watcher thread's whole life: wait, cancel under the state lock, log (target
// "vt_cef::handler"), close the pipe, drop the state.
void watch_control_pipe(std::shared_ptr<ClientState> state, vt::os::OwnedHandle control_pipe);

// Runs watch_control_pipe on a new thread that is never joined. A thread that cannot be
// started stops the process with "failed to spawn thread".
void start_control_pipe_watcher(std::shared_ptr<ClientState> state,
                                vt::os::OwnedHandle control_pipe);

}  // namespace vt::cef_host
