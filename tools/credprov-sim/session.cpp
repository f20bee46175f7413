#include "session.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>
#include <vector>

#include "os/handle.h"
#include "result_frame/frame_reader.h"

namespace vt::credprov_sim {
namespace {

using Clock = std::chrono::steady_clock;
using vt::os::OwnedHandle;
using vt::platform::FrameReader;
using vt::platform::Outcome;

// After the host has ended, how long something it started may still hold the result pipe open.
constexpr auto END_OF_FILE_GRACE = std::chrono::seconds(2);

void note(std::string_view text) {
  fmt::print(stderr, "vt-credprov-sim: {}\n", text);
}

std::string errno_text(int error) {
  return std::make_error_code(std::errc(error)).message();
}

struct PipeEnds {
  OwnedHandle read;
  OwnedHandle write;
};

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

Clock::time_point after(Clock::time_point start, Seconds delay) {
  return start + std::chrono::duration_cast<Clock::duration>(delay);
}

// The credential provider's side of one sign-in, driven by poll().
class Session {
 public:
  Session(const SimOptions& options, PipeEnds result, std::optional<PipeEnds> control,
          HostProcess host, int signal_fd)
      : options_(options),
        result_(std::move(result.read)),
        control_(control ? std::move(control->write) : OwnedHandle()),
        host_(std::move(host)),
        signal_fd_(signal_fd) {
    const auto start = Clock::now();
    if (options.cancel_after)
      cancel_at_ = after(start, *options.cancel_after);
    if (options.close_control_after)
      close_control_at_ = after(start, *options.close_control_after);
    if (options.timeout)
      timeout_at_ = after(start, *options.timeout);
  }

  SessionReport run() {
    while (!finished()) {
      std::vector<pollfd> fds{{signal_fd_, POLLIN, 0}};
      if (result_)
        fds.push_back({fd_of(result_), POLLIN, 0});
      const int ready = poll(fds.data(), fds.size(), poll_timeout_ms());
      if (ready == -1 && errno != EINTR) {
        note(fmt::format("poll failed: {}", errno_text(errno)));
        host_.signal_group(SIGKILL);
        stop_reading();
      }
      if (ready > 0 && fds[0].revents != 0)
        handle_signals();
      if (ready > 0 && fds.size() > 1 && fds[1].revents != 0)
        read_result();
      run_due_timers();
      if (!status_) {
        status_ = host_.poll_status();
        if (status_ && result_)
          eof_deadline_ = Clock::now() + END_OF_FILE_GRACE;
      }
    }
    return report();
  }

 private:
  bool finished() const { return status_ && !result_; }

  int poll_timeout_ms() const {
    std::optional<Clock::time_point> next;
    for (const auto& deadline :
         {cancel_at_, close_control_at_, timeout_at_, kill_at_, eof_deadline_}) {
      if (deadline && (!next || *deadline < *next))
        next = deadline;
    }
    if (!next)
      return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
  }

  void run_due_timers() {
    const auto now = Clock::now();
    const auto due = [now](std::optional<Clock::time_point>& deadline) {
      if (!deadline || *deadline > now)
        return false;
      deadline.reset();
      return true;
    };
    if (due(cancel_at_))
      cancel("--cancel-after");
    if (due(close_control_at_))
      close_control("--close-control-after");
    if (due(timeout_at_) && !status_) {
      note("timeout: cancelling the host");
      timed_out_ = true;
      cancel("--timeout");
      kill_at_ = after(now, options_.kill_after);
    }
    if (due(kill_at_) && !status_) {
      note("the host did not end: killing it");
      host_.signal_group(SIGKILL);
    }
    if (due(eof_deadline_) && result_) {
      note("the result pipe is still open after the host ended: giving up on it");
      stop_reading();
    }
  }

  void handle_signals() {
    signalfd_siginfo info{};
    while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD)
        continue;  // the loop polls the host's status every turn
      if (status_)
        continue;
      if (++interrupts_ == 1 && control_) {
        cancel(sigabbrev_np(static_cast<int>(info.ssi_signo)));
      } else {
        note("killing the host");
        host_.signal_group(SIGKILL);
      }
    }
  }

  void cancel(std::string_view why) {
    if (!control_) {
      note(fmt::format("{}: no control pipe to cancel through", why));
      return;
    }
    const std::byte cancel_byte{1};
    const auto written = vt::os::write_some(control_.get(), std::span(&cancel_byte, 1));
    if (written && *written == 1) {
      note(fmt::format("{}: cancel byte written", why));
    } else {
      note(fmt::format("{}: cannot write the cancel byte: {}", why,
                       written ? std::string("nothing written") : written.error().message()));
    }
  }

  void close_control(std::string_view why) {
    if (!control_)
      return;
    control_.close();
    note(fmt::format("{}: control pipe closed", why));
  }

  void read_result() {
    std::array<std::byte, 4096> buffer{};
    for (;;) {
      const auto count = vt::os::read_some(result_.get(), buffer);
      if (!count) {
        if (count.error() == std::errc::interrupted)
          continue;
        if (count.error() == std::errc::resource_unavailable_try_again)
          return;
        read_failure_ = fmt::format("reading the result pipe failed: {}", count.error().message());
        stop_reading();
        return;
      }
      if (*count == 0) {
        stop_reading();
        return;
      }
      auto bytes = std::span(buffer).first(*count);
      keep_received(received_, bytes);
      if (!frame_failed_ && !reader_.complete()) {
        const auto taken = reader_.feed(bytes);
        if (!taken) {
          frame_failed_ = true;  // keep draining so the host is never stuck on a full pipe
          continue;
        }
        bytes = bytes.subspan(*taken);
      }
      if (reader_.complete())
        trailing_bytes_ += bytes.size();
    }
  }

  void stop_reading() {
    result_.close();
    eof_deadline_.reset();
  }

  SessionReport report() const {
    SessionReport report;
    report.host = status_;
    report.received = received_;
    const auto frame = reader_.finish();
    if (frame)
      report.outcome = *frame;
    if (read_failure_) {
      report.failure = read_failure_;
    } else if (!frame) {
      report.failure = frame.error().display_text();
    } else if (trailing_bytes_ > 0) {
      report.failure = fmt::format("{} unexpected bytes after the frame", trailing_bytes_);
    } else if (status_ && std::holds_alternative<KilledBySignal>(*status_)) {
      report.failure = fmt::format("host {}", describe(*status_));
    } else if (status_ && std::get<Exited>(*status_).code != 0) {
      report.failure = fmt::format("host ended with {}", describe(*status_));
    }
    if (timed_out_ && report.failure)
      *report.failure += " (after the timeout)";
    return report;
  }

  const SimOptions& options_;
  OwnedHandle result_;
  OwnedHandle control_;
  HostProcess host_;
  int signal_fd_;

  FrameReader reader_;
  bool frame_failed_ = false;
  std::size_t trailing_bytes_ = 0;
  std::string received_;
  std::optional<std::string> read_failure_;

  std::optional<HostStatus> status_;
  int interrupts_ = 0;
  bool timed_out_ = false;
  std::optional<Clock::time_point> cancel_at_;
  std::optional<Clock::time_point> close_control_at_;
  std::optional<Clock::time_point> timeout_at_;
  std::optional<Clock::time_point> kill_at_;
  std::optional<Clock::time_point> eof_deadline_;
};

SessionReport failed_to_start(std::string why) {
  SessionReport report;
  report.failure = std::move(why);
  return report;
}

}  // namespace

SessionReport run_session(const SimOptions& options, const std::string& host_path) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD})
    sigaddset(&signals, sig);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd == -1)
    return failed_to_start(fmt::format("signalfd: {}", errno_text(errno)));
  const OwnedHandle signal_owner(static_cast<vt::os::NativeHandle>(signal_fd));

  // Our ends are close-on-exec; the host's ends are made inheritable in the child only.
  auto result = make_pipe(0);
  if (!result)
    return failed_to_start(result.error());
  if (fcntl(fd_of(result->read), F_SETFL, O_NONBLOCK) == -1) {
    return failed_to_start(fmt::format("fcntl: {}", errno_text(errno)));
  }
  std::optional<PipeEnds> control;
  std::vector<std::string> args = {"--result-pipe", std::to_string(result->write.get())};
  std::vector<int> inherited = {fd_of(result->write)};
  if (options.cancel_pipe) {
    auto made = make_pipe(0);
    if (!made)
      return failed_to_start(made.error());
    control = std::move(*made);
    args.insert(args.end(), {"--cancel-pipe", std::to_string(control->read.get())});
    inherited.push_back(fd_of(control->read));
  }
  if (options.login_hint)
    args.insert(args.end(), {"--login-hint", *options.login_hint});
  args.insert(args.end(), options.host_args.begin(), options.host_args.end());

  auto host = HostProcess::start(host_path, args, inherited);
  if (!host)
    return failed_to_start(host.error());
  note(fmt::format("started {} (pid {})", host_path, host->pid()));
  // Only the host holds these now, so its exit is our end of file.
  result->write.close();
  if (control)
    control->read.close();

  Session session(options, std::move(*result), std::move(control), std::move(*host), signal_fd);
  return session.run();
}

}  // namespace vt::credprov_sim
