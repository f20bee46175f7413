#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "handler/sign_in_state.h"
#include "handler/termination_signals.h"
#include "log/log.h"
#include "os/error_text.h"
#include "os/handle.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef";
constexpr std::string_view HANDLER_TARGET = "vt_cef::handler";
constexpr std::array TERMINATION_SIGNALS{SIGTERM, SIGINT};

// What the handler touches: lock-free atomics only. The pipe's write end is set before any
// handler is installed and never closed, since a signal may come until the last instruction.
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void on_termination_signal(int signal_number);

// Only where this handler was installed: a signal ignored from the start stays ignored.
void restore_default_actions() noexcept {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (const int signal_number : TERMINATION_SIGNALS) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler == &on_termination_signal)
      ::sigaction(signal_number, &defaults, nullptr);
  }
}

// Async-signal-safe throughout: atomics, sigaction, raise and write.
void on_termination_signal(int signal_number) {
  const int saved_errno = errno;
  // From now on the next one ends the process.
  restore_default_actions();
  if (g_signalled.exchange(true)) {
    // A second one that came in on another thread before the defaults were back.
    ::raise(signal_number);
  } else {
    const auto number = static_cast<unsigned char>(signal_number);
    // Cannot fail: the pipe is empty, and its write end stays open.
    [[maybe_unused]] const ssize_t written = ::write(g_wake_fd.load(), &number, 1);
  }
  errno = saved_errno;
}

std::string_view signal_name(int signal_number) {
  return signal_number == SIGINT ? "SIGINT" : "SIGTERM";
}

void watch_termination_signals(vt::os::OwnedHandle wake) {
  std::array<std::byte, 1> number{};
  for (;;) {
    const auto read = vt::os::read_some(wake.get(), number);
    if (read && *read == 1)
      break;
    if (!read && read.error() == std::errc::interrupted)
      continue;
    return;  // the write end is never closed: nothing will come
  }
  const std::string_view name = signal_name(std::to_integer<int>(number[0]));
  // The outcome first: nothing the log does may hold the cancel up.
  cancel_sign_in("cancelled by " + std::string(name));
  VT_INFO(HANDLER_TARGET, "received {}; cancelling the sign-in", name);
}

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void cancel_on_termination_signals() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    VT_WARN(LOG_TARGET, "SIGTERM and SIGINT keep their default action: {}",
            vt::os::error_text(std::error_code(errno, std::generic_category())));
    return;
  }
  vt::os::OwnedHandle read_end(static_cast<vt::os::NativeHandle>(fds[0]));
  vt::os::OwnedHandle write_end(static_cast<vt::os::NativeHandle>(fds[1]));
  // One byte ever goes in, but a handler must never wait, whatever happens.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  try {
    std::thread(&watch_termination_signals, std::move(read_end)).detach();
  } catch (...) {
    VT_WARN(LOG_TARGET, "SIGTERM and SIGINT keep their default action: no thread to watch them");
    return;
  }
  g_wake_fd.store(static_cast<int>(write_end.take()));

  struct sigaction action {};
  action.sa_handler = &on_termination_signal;
  // One handler at a time on a thread; the other signal waits until the defaults are back.
  sigemptyset(&action.sa_mask);
  for (const int signal_number : TERMINATION_SIGNALS)
    sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : TERMINATION_SIGNALS) {
    if (!ignored_at_start(signal_number))
      ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace vt::cef_host
