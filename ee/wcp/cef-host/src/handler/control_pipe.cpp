/*
 * Runs the watcher that lets the credential provider cancel the sign-in through a control pipe.
 * wait_for_control_event reads at most one byte and turns the read's result into one of three
 * events. watch_control_pipe, on its own detached thread, delivers `cancelled` under the state
 * lock for any of them, then logs, closes the pipe and drops its share of ClientState.
 * start_control_pipe_watcher moves the state and the pipe into that thread, so the caller keeps
 * neither.
 */
#include "handler/control_pipe.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/overloaded.h"
#include "handler/client_state.h"
#include "handler/completion.h"
#include "log/log.h"
#include "os/error_text.h"
#include "reporting/reporting.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::handler";

// One log line per event kind; a read error is logged with its system text.
void log_event(const ControlPipeEvent& event) {
  std::visit(
      vt::Overloaded{
          [](const ControlByteRead&) {
            VT_INFO(LOG_TARGET, "credential provider asked the window to close");
          },
          [](const ControlPipeClosed&) { VT_WARN(LOG_TARGET, "control pipe closed; cancelling"); },
          [](const ControlReadFailed& failed) {
            VT_ERROR(LOG_TARGET, "control pipe read failed ({}); cancelling",
                     vt::os::error_text(failed.error));
          },
      },
      event);
}

}  // namespace

ControlPipeEvent wait_for_control_event(vt::os::NativeHandle control_pipe) {
  // A one-byte buffer is why at most one byte is taken from the pipe.
  std::array<std::byte, 1> buffer{};
  for (;;) {
    const auto read = vt::os::read_some(control_pipe, buffer);
    if (read) {
      // A successful read of zero bytes is end of file: the writer closed its end.
      if (*read == 0)
        return ControlPipeClosed{};
      return ControlByteRead{};
    }
    if (read.error() == std::errc::interrupted)
      continue;
    // Example: a pipe opened non-blocking with nothing written fails with try-again; wait_readable
    // blocks until a byte or the end arrives, and the loop reads again.
    if (read.error() == std::errc::resource_unavailable_try_again) {
      // A non-blocking pipe with nothing in it yet is no reason to cancel.
      if (const std::error_code waited = vt::os::wait_readable(control_pipe))
        return ControlReadFailed{waited};
      continue;
    }
    // On Windows a closed writer shows up as broken_pipe rather than a zero read, so it is treated
    // as the same close.
    if (read.error() == std::errc::broken_pipe)
      return ControlPipeClosed{};
    return ControlReadFailed{read.error()};
  }
}

void watch_control_pipe(std::shared_ptr<ClientState> state, vt::os::OwnedHandle control_pipe) {
  const ControlPipeEvent event = wait_for_control_event(control_pipe.get());
  // The outcome first: whatever becomes of the log line, the cancel is never held up by it.
  deliver_outcome(state->lock(), vt::platform::Outcome::cancelled(), PROVIDER_CANCELLED_STORY);
  log_event(event);
  // A failed close is ignored: the sign-in is already cancelled and the thread is ending.
  static_cast<void>(control_pipe.close());
  // Drops this thread's share of ClientState before the thread ends.
  state.reset();
}

void start_control_pipe_watcher(std::shared_ptr<ClientState> state,
                                vt::os::OwnedHandle control_pipe) {
  try {
    // The std::thread constructor throws std::system_error when no thread can be started, which
    // the catch turns into a fatal error.
    std::thread(&watch_control_pipe, std::move(state), std::move(control_pipe)).detach();
  } catch (...) {
    vt::platform::fatal_error("failed to spawn thread");
  }
}

}  // namespace vt::cef_host
