/*
 * Holds the session rules shared by every platform: building the host's arguments and starting it,
 * deadlines derived from the options, cancelling and closing the control pipe, and escalating
 * interrupts to a kill. The platform loop waits as long as wait_time allows, passes interrupts and
 * pipe events in, then calls step. step fires due deadlines and polls the host's status. report
 * then merges the decoder's findings with how the host ended.
 */
#include "session_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace vt::credprov_sim {
namespace {

using Clock = std::chrono::steady_clock;

// After the host has ended, how long something it started may still hold the result pipe open.
constexpr auto END_OF_FILE_GRACE = std::chrono::seconds(2);

Clock::time_point after(Clock::time_point start, Seconds delay) {
  return start + std::chrono::duration_cast<Clock::duration>(delay);
}

}  // namespace

void note(std::string_view text) {
  fmt::print(stderr, "vt-credprov-sim: {}\n", text);
}

SessionReport failed_to_start(std::string why) {
  SessionReport report;
  report.failure = std::move(why);
  return report;
}

vt::expected<StartedHost, std::string> start_host(const SimOptions& options,
                                                  const std::string& host_path, PipeEnds result,
                                                  std::optional<PipeEnds> control) {
  // The host learns its pipe ends by number: the inherited handle values go as decimal text, e.g.
  // "--result-pipe 7".
  std::vector<std::string> args = {"--result-pipe", std::to_string(result.write.get())};
  std::vector<InheritedHandle> inherited = {static_cast<InheritedHandle>(result.write.get())};
  if (control) {
    args.insert(args.end(), {"--cancel-pipe", std::to_string(control->read.get())});
    inherited.push_back(static_cast<InheritedHandle>(control->read.get()));
  }
  if (options.login_hint)
    args.insert(args.end(), {"--login-hint", *options.login_hint});
  // Arguments given after '--' come last, after the ones built here.
  args.insert(args.end(), options.host_args.begin(), options.host_args.end());

  auto host = HostProcess::start(host_path, args, inherited);
  if (!host)
    return vt::unexpected(host.error());
  note(fmt::format("started {} (pid {})", host_path, host->pid()));
  result.write.close();
  if (control)
    control->read.close();
  return StartedHost{std::move(*host), std::move(result.read),
                     control ? std::move(control->write) : vt::os::OwnedHandle()};
}

SessionCore::SessionCore(const SimOptions& options, vt::os::OwnedHandle control, HostProcess host)
    : options_(options), control_(std::move(control)), host_(std::move(host)) {
  const auto start = Clock::now();
  if (options.cancel_after)
    cancel_at_ = after(start, *options.cancel_after);
  if (options.close_control_after)
    close_control_at_ = after(start, *options.close_control_after);
  if (options.timeout)
    timeout_at_ = after(start, *options.timeout);
}

std::optional<std::chrono::milliseconds> SessionCore::wait_time() const {
  std::optional<Clock::time_point> next;
  for (const auto& deadline :
       {cancel_at_, close_control_at_, timeout_at_, kill_at_, eof_deadline_}) {
    if (deadline && (!next || *deadline < *next))
      next = deadline;
  }
  if (!next)
    return std::nullopt;
  // Rounding up keeps poll from waking just before a deadline and spinning. A deadline already
  // past gives a negative count, which is clamped to 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
  return std::chrono::milliseconds(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
}

void SessionCore::interrupt(std::string_view name) {
  // Once the host has ended, interrupts are ignored.
  if (status_)
    return;
  // Every interrupt is counted, so the second one kills the host even if the first cancel write
  // failed.
  if (++interrupts_ == 1 && control_) {
    cancel(name);
  } else {
    note("killing the host");
    host_.kill_all();
  }
}

void SessionCore::wait_failed(std::string_view why) {
  note(why);
  host_.kill_all();
  stop_reading();
}

void SessionCore::stop_reading() {
  reading_ = false;
  eof_deadline_.reset();
}

void SessionCore::step() {
  run_due_timers();
  // The end-of-file grace is armed only on the turn the host's end is first seen, and only if the
  // pipe is still being read.
  if (!status_) {
    status_ = host_.poll_status();
    if (status_ && reading_)
      eof_deadline_ = Clock::now() + END_OF_FILE_GRACE;
  }
}

void SessionCore::run_due_timers() {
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
  // The watchdog acts only while the host still runs. Its kill deadline counts from now, so
  // --timeout 10 with the default --kill-after 5 kills at about 15 s.
  if (due(timeout_at_) && !status_) {
    note("timeout: cancelling the host");
    timed_out_ = true;
    cancel("--timeout");
    kill_at_ = after(now, options_.kill_after);
  }
  if (due(kill_at_) && !status_) {
    note("the host did not end: killing it");
    host_.kill_all();
  }
  // Whatever still holds the write end after the host ended, the pipe is abandoned after 2 s so
  // the session can finish.
  if (due(eof_deadline_) && reading_) {
    note("the result pipe is still open after the host ended: giving up on it");
    stop_reading();
  }
}

void SessionCore::cancel(std::string_view why) {
  if (!control_) {
    note(fmt::format("{}: no control pipe to cancel through", why));
    return;
  }
  // The cancel byte has the value 1, and it counts only if exactly one byte was written.
  const std::byte cancel_byte{1};
  const auto written = vt::os::write_some(control_.get(), std::span(&cancel_byte, 1));
  if (written && *written == 1) {
    note(fmt::format("{}: cancel byte written", why));
  } else {
    note(fmt::format("{}: cannot write the cancel byte: {}", why,
                     written ? std::string("nothing written") : written.error().message()));
  }
}

void SessionCore::close_control(std::string_view why) {
  if (!control_)
    return;
  // After this, cancel finds no pipe and only notes that.
  control_.close();
  note(fmt::format("{}: control pipe closed", why));
}

SessionReport SessionCore::report(const ResultDecoder& decoder) const {
  SessionReport report = decoder.report();
  report.host = status_;
  // A decoder failure is kept as it is. Otherwise a host killed by a signal, or exiting with a
  // non-zero code, becomes the failure even after a valid frame.
  if (!report.failure && status_) {
    if (std::holds_alternative<KilledBySignal>(*status_)) {
      report.failure = fmt::format("host {}", describe(*status_));
    } else if (std::get<Exited>(*status_).code != 0) {
      report.failure = fmt::format("host ended with {}", describe(*status_));
    }
  }
  // Marks failures that came after the watchdog had already cancelled the host.
  if (timed_out_ && report.failure)
    *report.failure += " (after the timeout)";
  return report;
}

}  // namespace vt::credprov_sim
