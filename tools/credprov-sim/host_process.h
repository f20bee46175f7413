// The host as a child process: started in its own process group with exactly the pipe ends it
// is meant to have, and killed with that group when it will not end.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.h"

namespace vt::credprov_sim {

struct Exited {
  int code;
};
struct KilledBySignal {
  int signal;
};
using HostStatus = std::variant<Exited, KilledBySignal>;

std::string describe(const HostStatus& status);

class HostProcess {
 public:
  // Starts `path` with `args` (program name not included). Only `inherited` descriptors stay
  // open in the host beyond 0, 1 and 2; every other descriptor of ours must be close-on-exec.
  // The host gets default signal handling, an empty signal mask and its own process group (so
  // a terminal's Ctrl-C reaches only us), and is killed if we die first.
  static vt::expected<HostProcess, std::string> start(const std::string& path,
                                                      const std::vector<std::string>& args,
                                                      const std::vector<int>& inherited);

  HostProcess(HostProcess&& other) noexcept;
  HostProcess& operator=(HostProcess&&) = delete;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  // Kills and reaps a host that is still running: nothing outlives the simulator.
  ~HostProcess();

  pid_t pid() const noexcept { return pid_; }

  // The status once the host has ended (reaped at the first call that sees it); never blocks.
  std::optional<HostStatus> poll_status();

  // Sends `signal` to the host's whole process group (the host and what it started).
  void signal_group(int signal) const;

 private:
  explicit HostProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
  std::optional<HostStatus> status_;
};

}  // namespace vt::credprov_sim
