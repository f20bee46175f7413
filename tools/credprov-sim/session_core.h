// What a session does alike on every system: its deadlines, cancelling through the control
// pipe, interrupts, the host's end and the report. The platform's loop waits on its own
// handles (poll and a signalfd, or WaitForMultipleObjects and a console handler) and calls in.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_process.h"
#include "options.h"
#include "os/handle.h"
#include "report.h"
#include "result_decoder.h"

namespace vt::credprov_sim {

// A line on stderr, prefixed with the program's name.
void note(std::string_view text);

SessionReport failed_to_start(std::string why);

struct PipeEnds {
  vt::os::OwnedHandle read;
  vt::os::OwnedHandle write;
};

// A started host and our ends of its pipes (control: empty without a control pipe).
struct StartedHost {
  HostProcess host;
  vt::os::OwnedHandle result;
  vt::os::OwnedHandle control;
};

// Starts the host at `host_path` with the write end of `result` and the read end of `control`
// (when there is one) as the pipe ends it inherits, and closes our copies of those: then its
// exit is our end of file.
vt::expected<StartedHost, std::string> start_host(const SimOptions& options,
                                                  const std::string& host_path, PipeEnds result,
                                                  std::optional<PipeEnds> control);

class SessionCore {
 public:
  // The deadlines from `options` start now. `control` is our end of the control pipe (empty
  // without one).
  SessionCore(const SimOptions& options, vt::os::OwnedHandle control, HostProcess host);

  // The host has ended and the result pipe is done with.
  bool finished() const { return status_ && !reading_; }
  bool reading() const { return reading_; }
  bool host_ended() const { return status_.has_value(); }
  const HostProcess& host() const { return host_; }

  // How long the platform may wait before the next deadline (at most a minute); empty when
  // no deadline is set.
  std::optional<std::chrono::milliseconds> wait_time() const;

  // A Ctrl-C or the like, named `name`: the first cancels through the control pipe, any
  // other (or the first without a control pipe) kills the host.
  void interrupt(std::string_view name);

  // The platform's wait itself failed: nothing is left to wait for but the host's end.
  void wait_failed(std::string_view why);

  // The result pipe reached its end, failed or is given up on.
  void stop_reading();

  // Acts on every deadline that has passed, then looks at whether the host has ended.
  void step();

  SessionReport report(const ResultDecoder& decoder) const;

 private:
  using Clock = std::chrono::steady_clock;

  void run_due_timers();
  void cancel(std::string_view why);
  void close_control(std::string_view why);

  const SimOptions& options_;
  vt::os::OwnedHandle control_;
  HostProcess host_;

  bool reading_ = true;
  std::optional<HostStatus> status_;
  int interrupts_ = 0;
  bool timed_out_ = false;
  std::optional<Clock::time_point> cancel_at_;
  std::optional<Clock::time_point> close_control_at_;
  std::optional<Clock::time_point> timeout_at_;
  std::optional<Clock::time_point> kill_at_;
  std::optional<Clock::time_point> eof_deadline_;
};

}  // namespace vt::credprov_sim
