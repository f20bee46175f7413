#include "host_process.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/close_range.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <utility>

namespace vt::credprov_sim {
namespace {

std::string errno_text(int error) {
  return std::make_error_code(std::errc(error)).message();
}

// Runs in the forked child: only async-signal-safe calls. Never returns.
[[noreturn]] void exec_child(const char* path, char* const* argv, const std::vector<int>& inherited,
                             pid_t parent, int status_fd) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(127);  // the simulator died before prctl took effect
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGQUIT, SIGHUP}) {
    sigaction(sig, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  // Whatever we inherited ourselves stays out of the host: only `inherited` goes through.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == -1)
    error = errno;
  for (const int fd : inherited) {
    if (error != 0)
      break;
    const int flags = fcntl(fd, F_GETFD);
    if (flags == -1 || fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == -1) {
      error = errno;
      break;
    }
  }
  if (error == 0) {
    execv(path, argv);
    error = errno;
  }
  [[maybe_unused]] const auto written = write(status_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

std::string describe(const HostStatus& status) {
  if (const auto* exited = std::get_if<Exited>(&status)) {
    return fmt::format("exit code {}", exited->code);
  }
  const int sig = std::get<KilledBySignal>(status).signal;
  const char* name = sigabbrev_np(sig);
  return name ? fmt::format("killed by signal {} (SIG{})", sig, name)
              : fmt::format("killed by signal {}", sig);
}

std::string signal_name(int signal) {
  const char* name = sigabbrev_np(signal);
  return name ? fmt::format("SIG{}", name) : std::string();
}

vt::expected<HostProcess, std::string> HostProcess::start(
    const std::string& path, const std::vector<std::string>& args,
    const std::vector<InheritedHandle>& inherited) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(path);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : storage)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Reports why exec failed; end of file on it means exec succeeded.
  std::array<int, 2> status{};
  if (pipe2(status.data(), O_CLOEXEC) == -1) {
    return vt::unexpected(fmt::format("cannot create a pipe: {}", errno_text(errno)));
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == -1) {
    const int error = errno;
    close(status[0]);
    close(status[1]);
    return vt::unexpected(fmt::format("cannot fork: {}", errno_text(error)));
  }
  if (pid == 0)
    exec_child(path.c_str(), argv.data(), inherited, parent, status[1]);

  close(status[1]);
  // Also set from here, so that signalling the group cannot race the child's own setpgid.
  setpgid(pid, pid);
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(status[0], &error, sizeof error);
  } while (got == -1 && errno == EINTR);
  close(status[0]);
  HostProcess host(pid);
  if (got > 0) {
    int ignored = 0;
    waitpid(pid, &ignored, 0);
    host.pid_ = -1;
    return vt::unexpected(fmt::format("cannot start {}: {}", path, errno_text(error)));
  }
  return host;
}

HostProcess::HostProcess(HostProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::move(other.status_)) {}

HostProcess::~HostProcess() {
  if (pid_ <= 0 || status_)
    return;
  kill_all();
  int ignored = 0;
  while (waitpid(pid_, &ignored, 0) == -1 && errno == EINTR) {
  }
}

std::optional<HostStatus> HostProcess::poll_status() {
  if (status_ || pid_ <= 0)
    return status_;
  int raw = 0;
  pid_t got = 0;
  do {
    got = waitpid(pid_, &raw, WNOHANG);
  } while (got == -1 && errno == EINTR);
  if (got != pid_)
    return std::nullopt;
  if (WIFEXITED(raw)) {
    status_ = Exited{WEXITSTATUS(raw)};
  } else if (WIFSIGNALED(raw)) {
    status_ = KilledBySignal{WTERMSIG(raw)};
  }
  return status_;
}

void HostProcess::kill_all() const {
  if (pid_ <= 0 || status_)
    return;
  // The group may already be gone while the host itself is a zombie; then the host alone.
  if (kill(-pid_, SIGKILL) == -1)
    kill(pid_, SIGKILL);
}

}  // namespace vt::credprov_sim
