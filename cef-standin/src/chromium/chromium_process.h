// A Chromium browser process started with the DevTools pipe on its descriptors 3 (commands in)
// and 4 (messages out), in a process group of its own so that everything it starts can be ended
// together. Move-only; ending it (stop() or the destructor) leaves no process of the group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "base/unique_fd.h"

namespace vt::standin {

class ChromiumProcess {
 public:
  // Starts `argv` (the program first) with exactly `env`; its standard output and error are
  // appended to `output` when that file can be opened, else they are ours.
  static vt::expected<ChromiumProcess, std::string> start(const std::vector<std::string>& argv,
                                                          const std::vector<std::string>& env,
                                                          const std::string& output);

  ChromiumProcess(ChromiumProcess&& other) noexcept;
  ChromiumProcess& operator=(ChromiumProcess&&) = delete;
  ChromiumProcess(const ChromiumProcess&) = delete;
  ~ChromiumProcess();

  pid_t pid() const { return pid_; }
  // Our ends of the pipe: we write commands to `command_fd`, read messages from `message_fd`.
  int command_fd() const { return command_fd_.get(); }
  int message_fd() const { return message_fd_.get(); }

  // Closes the command pipe (Chromium ends on its own), waits up to `grace`, then kills the
  // whole group and reaps the browser process; with no grace the group is killed first. Safe to
  // call twice. Any thread but the reader of message_fd() may call it while that reader blocks: the
  // reader then sees the end of file.
  void stop(std::chrono::milliseconds grace);
  // Closes the command pipe only.
  void close_commands();
  // Closes our reading end (after the reader has finished).
  void close_messages();

 private:
  ChromiumProcess(pid_t pid, vt::UniqueFd command_fd, vt::UniqueFd message_fd)
      : pid_(pid), command_fd_(std::move(command_fd)), message_fd_(std::move(message_fd)) {}

  pid_t pid_ = -1;
  vt::UniqueFd command_fd_;
  vt::UniqueFd message_fd_;
};

}  // namespace vt::standin
