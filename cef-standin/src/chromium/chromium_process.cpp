#include "chromium_process.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace vt::standin {
namespace {

struct Pipe {
  vt::UniqueFd read_end;
  vt::UniqueFd write_end;
};

// Both ends close-on-exec; the child moves its ends to 3 and 4 (dup2 clears the flag).
vt::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return vt::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  return Pipe{vt::UniqueFd(fds[0]), vt::UniqueFd(fds[1])};
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(int command_read, int message_write, int output, char* const* argv,
                             char* const* envp) {
  ::setpgid(0, 0);
  // Chromium replaces its log file at start; whatever it creates is its owner's alone.
  ::umask(077);
  if (output >= 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
  }
  // Move the ends out of the way first, in case either already is 3 or 4.
  const int in = ::fcntl(command_read, F_DUPFD_CLOEXEC, 10);
  const int out = ::fcntl(message_write, F_DUPFD_CLOEXEC, 10);
  if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) {
    ::_exit(127);
  }
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

vt::expected<ChromiumProcess, std::string> ChromiumProcess::start(
    const std::vector<std::string>& argv, const std::vector<std::string>& env,
    const std::string& output) {
  auto commands = make_pipe();
  if (!commands)
    return vt::unexpected(commands.error());
  auto messages = make_pipe();
  if (!messages)
    return vt::unexpected(messages.error());
  // Built before fork: the child may not allocate.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  vt::UniqueFd output_fd(
      output.empty() ? -1
                     : ::open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));

  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(commands->read_end.get(), messages->write_end.get(), output_fd.get(), args.data(),
               envp.data());
  }
  if (pid < 0)
    return vt::unexpected(fmt::format("fork: {}", std::strerror(errno)));
  // Also from the parent, so that the group exists before anyone signals it.
  ::setpgid(pid, pid);
  // The child's ends close here: only the child holds them now.
  return ChromiumProcess(pid, std::move(commands->write_end), std::move(messages->read_end));
}

ChromiumProcess::ChromiumProcess(ChromiumProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      command_fd_(std::move(other.command_fd_)),
      message_fd_(std::move(other.message_fd_)) {}

ChromiumProcess::~ChromiumProcess() {
  stop(std::chrono::milliseconds(0));
  close_messages();
}

void ChromiumProcess::close_commands() {
  static_cast<void>(command_fd_.close());
}

void ChromiumProcess::close_messages() {
  static_cast<void>(message_fd_.close());
}

void ChromiumProcess::stop(std::chrono::milliseconds grace) {
  if (grace.count() == 0 && pid_ >= 0) {
    // Killed before the pipe closes: a Chromium that ends on its own lets its paused requests go
    // out unanswered, without the handler's headers.
    ::kill(-pid_, SIGKILL);
  }
  close_commands();
  if (pid_ < 0) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Waited for without reaping: until it is reaped the browser's pid, and with it the group id,
  // cannot be given to another process, so the group kill below reaches Chromium's only.
  while (true) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((r == 0 && info.si_pid == pid_) || (r < 0 && errno != EINTR)) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Helpers (renderers, zygotes, crash handler) may outlive the browser process.
  ::kill(-pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace vt::standin
