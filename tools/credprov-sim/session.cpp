/*
 * Runs the POSIX side of a sign-in. run_session makes the signalfd and the pipes, starts the host,
 * then hands everything to a Session whose poll loop waits on the signalfd and the result pipe.
 * Each turn reads the ready signals and pipe data, then calls SessionCore::step for timers and the
 * host's status. The loop ends once the core reports that the host has ended and reading is done.
 */
#include "session.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <vector>

#include "os/handle.h"
#include "session_core.h"

namespace vt::credprov_sim {
namespace {

using vt::os::OwnedHandle;

std::string errno_text(int error) {
  return std::make_error_code(std::errc(error)).message();
}

vt::expected<PipeEnds, std::string> make_pipe(int extra_flags) {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC | extra_flags) == -1) {
    return vt::unexpected(fmt::format("cannot create a pipe: {}", errno_text(errno)));
  }
  return PipeEnds{OwnedHandle(static_cast<vt::os::NativeHandle>(fds[0])),
                  OwnedHandle(static_cast<vt::os::NativeHandle>(fds[1]))};
}

int fd_of(const OwnedHandle& handle) {
  return static_cast<int>(handle.get());
}

// The credential provider's side of one sign-in, driven by poll().
class Session {
 public:
  Session(const SimOptions& options, OwnedHandle result, OwnedHandle control, HostProcess host,
          int signal_fd)
      : core_(options, std::move(control), std::move(host)),
        result_(std::move(result)),
        signal_fd_(signal_fd) {}

  SessionReport run() {
    while (!core_.finished()) {
      std::vector<pollfd> fds{{signal_fd_, POLLIN, 0}};
      if (result_)
        fds.push_back({fd_of(result_), POLLIN, 0});
      const auto wait = core_.wait_time();
      // With no deadline set, the timeout is -1, so poll blocks until a signal or pipe data
      // arrives.
      const int ready = poll(fds.data(), fds.size(), wait ? static_cast<int>(wait->count()) : -1);
      // EINTR is not treated as a failure, and core_.step still runs this turn.
      if (ready == -1 && errno != EINTR)
        core_.wait_failed(fmt::format("poll failed: {}", errno_text(errno)));
      if (ready > 0 && fds[0].revents != 0)
        handle_signals();
      if (ready > 0 && fds.size() > 1 && fds[1].revents != 0)
        read_result();
      core_.step();
      // Closing our end drops the pipe from the next poll set. A pipe left open by something the
      // host started then no longer wakes the loop.
      if (!core_.reading())
        result_.close();
    }
    return core_.report(decoder_);
  }

 private:
  void handle_signals() {
    signalfd_siginfo info{};
    // The signalfd is non-blocking, so this drains every queued signal and stops when a read comes
    // back short.
    while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD)
        continue;  // the loop looks at the host's status every turn
      // sigabbrev_np gives the name without the SIG prefix, e.g. "INT" for SIGINT.
      core_.interrupt(sigabbrev_np(static_cast<int>(info.ssi_signo)));
    }
  }

  void read_result() {
    std::array<std::byte, 4096> buffer{};
    for (;;) {
      const auto count = vt::os::read_some(result_.get(), buffer);
      if (!count) {
        if (count.error() == std::errc::interrupted)
          continue;
        // The read end is non-blocking: no more data for now, so control goes back to poll.
        if (count.error() == std::errc::resource_unavailable_try_again)
          return;
        decoder_.fail(fmt::format("reading the result pipe failed: {}", count.error().message()));
        core_.stop_reading();
        return;
      }
      // A read of zero bytes means end of file: every write end has been closed.
      if (*count == 0) {
        core_.stop_reading();
        return;
      }
      decoder_.take(std::span(buffer).first(*count));
    }
  }

  SessionCore core_;
  OwnedHandle result_;
  int signal_fd_;
  ResultDecoder decoder_;
};

}  // namespace

SessionReport run_session(const SimOptions& options, const std::string& host_path) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD})
    sigaddset(&signals, sig);
  // SFD_NONBLOCK lets handle_signals drain the queue. The signals must already be blocked, as main
  // does, or they would be delivered the usual way instead of through this fd.
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd == -1)
    return failed_to_start(fmt::format("signalfd: {}", errno_text(errno)));
  const OwnedHandle signal_owner(static_cast<vt::os::NativeHandle>(signal_fd));

  // Our ends are close-on-exec; the host's ends are made inheritable in the child only.
  auto result = make_pipe(0);
  if (!result)
    return failed_to_start(result.error());
  // Only our read end becomes non-blocking; the host's write end keeps blocking writes.
  if (fcntl(fd_of(result->read), F_SETFL, O_NONBLOCK) == -1) {
    return failed_to_start(fmt::format("fcntl: {}", errno_text(errno)));
  }
  std::optional<PipeEnds> control;
  if (options.cancel_pipe) {
    auto made = make_pipe(0);
    if (!made)
      return failed_to_start(made.error());
    control = std::move(*made);
  }
  auto started = start_host(options, host_path, std::move(*result), std::move(control));
  if (!started)
    return failed_to_start(started.error());
  Session session(options, std::move(started->result), std::move(started->control),
                  std::move(started->host), signal_fd);
  return session.run();
}

}  // namespace vt::credprov_sim
