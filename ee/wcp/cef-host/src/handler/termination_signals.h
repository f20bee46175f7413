// SIGTERM and SIGINT end the sign-in as a cancel.
//
// Whoever started the host may end it with a signal rather than through the control pipe: a
// service manager stopping it, a person pressing Ctrl-C at the terminal it runs in. Killed by
// the signal's default action, the host would leave the credential provider no frame at all.
// Instead the first SIGTERM or SIGINT ends the sign-in as the control pipe's cancel does
// (cancel_sign_in: one `cancelled` frame unless an outcome was written first, every browser
// closed, exit code 0); the outcome line is "cancelled by SIGTERM" (or SIGINT). A second one ends
// the process at once by the signal's default action, for an orderly end that is stuck.
//
// The handler only writes the signal's number to a pipe, which is async-signal-safe; a watcher
// thread of its own reads it and cancels. A handler is process-wide and needs no signal mask,
// so the threads started later (the framework's, the daemon calls') need nothing, and the
// processes the host starts inherit no blocked signals.
//
// Windows has no such signals for a GUI-subsystem process, which also has no console whose
// Ctrl-C could reach it: nothing is installed there.
#pragma once

namespace vt::cef_host {

// Installs the handlers and starts the watcher thread (never joined). For the browser process
// only: the framework's sub-processes keep the signals' default actions. A signal the process
// was started with ignored stays ignored: whoever started it asked for that. When the pipe or
// the thread cannot be made, logs a Warn line (target "vt_cef") and the signals keep their
// default actions. Once per process, from the main thread before the framework starts.
void cancel_on_termination_signals();

}  // namespace vt::cef_host
