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

// Both ends close-on-exec; the child moves its ends to 3 and 4 (dup2 clears the flag).
bool make_pipe(int fds[2]) {
  return ::pipe2(fds, O_CLOEXEC) == 0;
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(std::exchange(fd, -1));
  }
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
  int commands[2];
  int messages[2];
  if (!make_pipe(commands)) {
    return vt::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  }
  if (!make_pipe(messages)) {
    const int error = errno;
    ::close(commands[0]);
    ::close(commands[1]);
    return vt::unexpected(fmt::format("pipe: {}", std::strerror(error)));
  }
  // Built before fork: the child may not allocate.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const int output_fd =
      output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);

  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(commands[0], messages[1], output_fd, args.data(), envp.data());
  }
  const int error = errno;
  if (output_fd >= 0) {
    ::close(output_fd);
  }
  ::close(commands[0]);
  ::close(messages[1]);
  if (pid < 0) {
    ::close(commands[1]);
    ::close(messages[0]);
    return vt::unexpected(fmt::format("fork: {}", std::strerror(error)));
  }
  // Also from the parent, so that the group exists before anyone signals it.
  ::setpgid(pid, pid);
  return ChromiumProcess(pid, commands[1], messages[0]);
}

ChromiumProcess::ChromiumProcess(ChromiumProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      command_fd_(std::exchange(other.command_fd_, -1)),
      message_fd_(std::exchange(other.message_fd_, -1)) {}

ChromiumProcess::~ChromiumProcess() {
  stop(std::chrono::milliseconds(0));
  close_messages();
}

void ChromiumProcess::close_commands() {
  close_fd(command_fd_);
}

void ChromiumProcess::close_messages() {
  close_fd(message_fd_);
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
  int status = 0;
  bool reaped = false;
  while (true) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Helpers (renderers, zygotes, crash handler) may outlive the browser process.
  ::kill(-pid_, SIGKILL);
  if (!reaped) {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace vt::standin
