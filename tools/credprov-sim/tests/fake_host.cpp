// Stands in for vt_cef in the simulator's tests: takes the host's switches, then runs the
// actions named after them in order, e.g. `write-username abc exit 0`.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "result_frame/frame_codec.h"

namespace {

using vt::platform::Outcome;

// `result_fd` stays -1 unless --result-pipe was given, and main then exits with 91. `cancel_fd`
// and `login_hint` are empty when their switches are absent.
int result_fd = -1;
std::optional<int> cancel_fd;
std::optional<std::string> login_hint;

// Partial writes are resumed. A write that fails or writes nothing ends the process with code 90.
void write_bytes(const std::vector<std::byte>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(result_fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0)
      std::exit(90);
    at += static_cast<std::size_t>(n);
  }
}

void write_outcome(const Outcome& outcome) {
  write_bytes(vt::platform::encode_frame(outcome));
}

// Two hex digits make one byte, so "aabb" gives two bytes. An odd final digit is dropped, and a
// pair that is not hex makes stoul throw.
std::vector<std::byte> from_hex(std::string_view hex) {
  std::vector<std::byte> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::byte>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Descriptors open beyond stdin/stdout/stderr and the pipes we were given.
std::string unexpected_descriptors() {
  std::set<int> expected = {0, 1, 2, result_fd};
  if (cancel_fd)
    expected.insert(*cancel_fd);
  std::string found;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return "cannot list descriptors";
  // Listing the directory opens a descriptor of its own, so that descriptor is skipped as well.
  const int listing = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == listing || expected.contains(fd))
      continue;
    char target[256] = {};
    const auto path = "/proc/self/fd/" + std::string(entry->d_name);
    // readlink does not add a terminating NUL. The zeroed buffer, read one byte short, keeps one
    // at the end.
    readlink(path.c_str(), target, sizeof target - 1);
    found.append(" ").append(std::to_string(fd)).append("=").append(target);
  }
  closedir(dir);
  return found;
}

}  // namespace

// Switches are read in pairs from the front. The first word that is not a known switch starts the
// actions, which then run in order.
int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t i = 0;
  for (; i + 1 < args.size(); i += 2) {
    if (args[i] == "--result-pipe") {
      result_fd = std::stoi(std::string(args[i + 1]));
    } else if (args[i] == "--cancel-pipe") {
      cancel_fd = std::stoi(std::string(args[i + 1]));
    } else if (args[i] == "--login-hint") {
      login_hint = std::string(args[i + 1]);
    } else {
      break;
    }
  }
  if (result_fd < 0)
    return 91;

  // An action missing its argument ends the process with code 92.
  const auto next = [&]() -> std::string {
    if (i >= args.size())
      std::exit(92);
    return std::string(args[i++]);
  };
  while (i < args.size()) {
    const std::string action = next();
    if (action == "write-hex") {
      write_bytes(from_hex(next()));
    } else if (action == "write-username") {
      write_outcome(Outcome::username(next()));
    } else if (action == "write-error") {
      write_outcome(Outcome::error(next()));
    } else if (action == "write-cancelled") {
      write_outcome(Outcome::cancelled());
    } else if (action == "echo-hint") {
      write_outcome(login_hint ? Outcome::username(*login_hint) : Outcome::error("no login hint"));
    } else if (action == "report-cancel-pipe") {
      write_outcome(cancel_fd ? Outcome::username("cancel pipe")
                              : Outcome::error("no cancel pipe"));
    } else if (action == "check-fds") {
      const auto extra = unexpected_descriptors();
      write_outcome(extra.empty() ? Outcome::username("descriptors ok")
                                  : Outcome::error("unexpected descriptors:" + extra));
    } else if (action == "wait-cancel") {
      // wait-cancel needs the cancel pipe, else exit code 93. One byte read means "cancelled"; end
      // of file or an error means the control pipe was closed, which close_control_after expects.
      // EINTR is retried.
      if (!cancel_fd)
        return 93;
      char byte = 0;
      ssize_t n = 0;
      do {
        n = read(*cancel_fd, &byte, 1);
      } while (n == -1 && errno == EINTR);
      write_outcome(n == 1 ? Outcome::cancelled() : Outcome::error("control pipe closed"));
    } else if (action == "hang") {
      // Only a signal that ends the process gets it out of here; the tests use SIGKILL.
      for (;;)
        pause();
    } else if (action == "close-result") {
      close(result_fd);
    } else if (action == "exit") {
      // Returns at once, so any actions after exit are never run.
      return std::stoi(next());
    } else if (action == "kill-self") {
      // SIGKILL cannot be caught, so the process ends here and the simulator sees signal 9.
      kill(getpid(), SIGKILL);
    } else {
      std::fprintf(stderr, "fake host: unknown action %s\n", action.c_str());
      return 94;
    }
  }
  return 0;
}
