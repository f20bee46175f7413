// The host as a child process: started with exactly the pipe ends it is meant to have, and
// killed together with what it started when it will not end (POSIX: its process group;
// Windows: a job object).
#pragma once

#if defined(_WIN32)
#include "base/windows_handles.h"
#else
#include <sys/types.h>
#endif

#include <cstdint>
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

// "SIGKILL" for 9; empty when the system has no name for it.
std::string signal_name(int signal);

#if defined(_WIN32)
using ProcessId = unsigned long;
// Handle values (HANDLE) the host inherits.
using InheritedHandle = std::uint64_t;
// The exit code a host gets when the simulator kills it (like a shell's 128 + SIGKILL).
inline constexpr int KILLED_EXIT_CODE = 137;
#else
using ProcessId = pid_t;
using InheritedHandle = int;
#endif

class HostProcess {
 public:
  // Starts `path` with `args` (program name not included). Only `inherited` handles reach the
  // host. POSIX: beyond 0, 1 and 2, and every other descriptor of ours must be close-on-exec;
  // the host gets default signal handling, an empty signal mask and its own process group (so
  // a terminal's Ctrl-C reaches only us), and is killed if we die first. Windows: `inherited`
  // must be inheritable handles and are passed through a handle list, nothing else; the host
  // gets its own process group (Ctrl-C again reaches only us) and runs in a job that is killed
  // when we end.
  static vt::expected<HostProcess, std::string> start(
      const std::string& path, const std::vector<std::string>& args,
      const std::vector<InheritedHandle>& inherited);

  HostProcess(HostProcess&& other) noexcept;
  HostProcess& operator=(HostProcess&&) = delete;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  // Kills and reaps a host that is still running: nothing outlives the simulator.
  ~HostProcess();

  ProcessId pid() const noexcept { return pid_; }

  // The status once the host has ended (reaped at the first call that sees it); never blocks.
  std::optional<HostStatus> poll_status();

  // Ends the host and everything it started (POSIX: SIGKILL to its process group; Windows: the
  // job ends, with KILLED_EXIT_CODE). Does nothing once the host has been reaped.
  void kill_all() const;

#if defined(_WIN32)
  // The process handle, signalled when the host ends.
  void* process_handle() const noexcept {
    return process_.get();
  }
#endif

 private:
#if defined(_WIN32)
  HostProcess(ProcessId pid, vt::UniqueHandle process, vt::UniqueHandle job)
      : pid_(pid), process_(std::move(process)), job_(std::move(job)) {}

  ProcessId pid_ = 0;
  vt::UniqueHandle process_;
  vt::UniqueHandle job_;  // empty when the system refused a job
#else
  explicit HostProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
#endif
  std::optional<HostStatus> status_;
};

}  // namespace vt::credprov_sim
