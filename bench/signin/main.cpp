// vt_bench_signin [RUNS]: whole sign-ins as processes, side by side with a floor program.
//
// Each run starts the program with a fresh result pipe, reads its one frame and reaps it,
// timing start to exit and taking its peak RSS from wait4. The host runs over the stand-in's
// scripted engine, which fetches the development daemon's auto-approving page for real; the
// floor does the same process start, two Unix-socket round trips and one frame write.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/process_run.h"
#include "result_frame/frame_reader.h"

namespace {

using vt::bench::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double wall_ms = 0;
  double peak_rss_mb = 0;
  bool ok = false;
};

// Builds the pipe with O_CLOEXEC so that only the descriptor handed to the child survives exec.
// The parent then closes its own write end, so the read end sees end of file once the child exits,
// even if no frame was written.
Run run_once(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    std::abort();
  // The clock starts before the spawn and stops after wait4, so wall_ms covers process start, the
  // frame, exit and reaping.
  const auto started = Clock::now();
  const pid_t pid = vt::bench::spawn_with_result_pipe(args, env, fds[1]);
  ::close(fds[1]);
  // The frame is read before reaping, because wait4 below blocks until the child has exited.
  const auto outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(fds[0]));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // On Linux, wait4 reports ru_maxrss in kilobytes, so 51200 becomes 50.0 MB.
  run.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A run counts as ok only when all three hold: a frame was read, the process exited normally
  // with status 0, and the frame's kind is username.
  run.ok = outcome.has_value() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           outcome->kind() == vt::platform::Outcome::Kind::username;
  return run;
}

// The resident set of process `pid` in MB (VmRSS), 0 when it cannot be read.
double resident_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // "VmRSS:" is six characters long. atof skips the padding and stops at " kB", so "VmRSS:
    // 20480 kB" gives 20480 / 1024 = 20.0 MB.
    if (line.starts_with("VmRSS:"))
      return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

int listen_unix(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // bind fails if the path already exists; here it lives in a fresh mkdtemp directory. Either
  // failure aborts the whole bench.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 64) != 0) {
    std::abort();
  }
  return fd;
}

// Echoes one 64-byte message per connection until the listener is shut down.
void echo_server(int listener) {
  for (;;) {
    // accept4 fails once main shuts the listener down, and that failure is the only way out of
    // this loop.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      return;
    char buffer[64];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    // A reply goes out only after a full 64 bytes arrive. A shorter message closes the connection
    // unanswered, so the floor's read then fails.
    if (got == sizeof buffer)
      (void)!::write(fd, buffer, sizeof buffer);
    ::close(fd);
  }
}

struct Row {
  std::string name;
  std::vector<Run> runs;
};

void print(const std::vector<Row>& rows) {
  fmt::print("{:<34} {:>6} {:>12} {:>12} {:>15}\n", "program", "runs", "median ms", "p90 ms",
             "peak RSS MB");
  for (const Row& row : rows) {
    std::vector<double> wall, rss;
    for (const Run& run : row.runs) {
      wall.push_back(run.wall_ms);
      rss.push_back(run.peak_rss_mb);
    }
    // The RSS column is the median of the per-run peaks, not the largest peak.
    fmt::print("{:<34} {:>6} {:>12.2f} {:>12.2f} {:>15.2f}\n", row.name, row.runs.size(),
               percentile(wall, 0.5), percentile(wall, 0.9), percentile(rss, 0.5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument there are 20 runs; any argument is clamped to at least 1, which keeps the
  // divisions by runs below nonzero.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string root_template = (fs::temp_directory_path() / "vt-bench-signin-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why the template is a mutable string.
  const fs::path root = ::mkdtemp(root_template.data());
  const fs::path daemon_socket = root / "sys.sock";
  const fs::path echo_socket = root / "echo.sock";
  fs::create_directories(root / "etc/vantorine");
  // The config points socket_default's linux entry at the daemon socket inside the temporary root.
  std::ofstream(root / "etc/vantorine/config.json")
      << R"({"debug": false, "socket_default": {"linux": ")" << daemon_socket.string()
      << R"(", "fallback": ""}, "socket_ctrl": {"fallback": ""}})";

  // In the child, stdout goes to /dev/null and the daemon is exec'd to approve the user "bencher".
  // Exit code 127 means the exec failed.
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execl(VT_SYSD_DEV_PATH, VT_SYSD_DEV_PATH, "--socket", daemon_socket.c_str(), "--approve",
            "bencher", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Polls for at most 200 × 20 ms = 4 s for the daemon socket. After that the bench goes ahead
  // whether or not the socket exists.
  for (int i = 0; i < 200 && !fs::exists(daemon_socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int echo_listener = listen_unix(echo_socket);
  std::thread echo(echo_server, echo_listener);

  // Both programs are told to write their frame to descriptor 3.
  const std::vector<std::string> host_args = {VT_CEF_PATH, "--result-pipe", "3"};
  const std::vector<std::string> host_env = {"VT_ROOT=" + root.string(), "VT_STANDIN_SCRIPT=fetch"};
  const std::vector<std::string> floor_args = {VT_FLOOR_PATH, "--result-pipe", "3", "--socket",
                                               echo_socket.string()};

  // The code below indexes by position: rows[0] is the host and rows[1] is the floor.
  std::vector<Row> rows = {{"vt_cef (whole sign-in)", {}},
                           {"floor (start, 2 round trips, frame)", {}}};
  // This run's result is discarded. The daemon's RSS baseline is taken after it, so first-run
  // growth is not counted.
  run_once(host_args, host_env);  // warm the page cache once
  const double daemon_warm_mb = resident_mb(daemon);
  int failures = 0;
  // Host and floor runs alternate so that drift over time affects both. Only host runs are counted
  // as failures.
  for (int i = 0; i < runs; ++i) {
    rows[0].runs.push_back(run_once(host_args, host_env));
    rows[1].runs.push_back(run_once(floor_args, {}));
    failures += rows[0].runs.back().ok ? 0 : 1;
  }

  print(rows);
  std::vector<double> host_wall, floor_wall, host_rss;
  for (const Run& run : rows[0].runs)
    host_wall.push_back(run.wall_ms), host_rss.push_back(run.peak_rss_mb);
  for (const Run& run : rows[1].runs)
    floor_wall.push_back(run.wall_ms);
  // This is a ratio of medians; for example, 90 ms for the host over 30 ms for the floor gives
  // 3.00x, which meets the target.
  const double ratio = percentile(host_wall, 0.5) / percentile(floor_wall, 0.5);
  const double rss = percentile(host_rss, 0.5);
  fmt::print("\nhost / floor median wall time: {:.2f}x (target <= 3x: {})\n", ratio,
             ratio <= 3 ? "met" : "NOT met");
  fmt::print("host median peak RSS: {:.2f} MB (target <= 10 MB: {})\n", rss,
             rss <= 10 ? "met" : "NOT met");
  // A daemon that runs for days must not grow with the sign-ins it has served.
  const double daemon_growth_mb = resident_mb(daemon) - daemon_warm_mb;
  // For example, 0.5 MB of growth over 20 sign-ins is printed as 25.00 MB per 1000.
  fmt::print("development daemon RSS growth: {:.2f} MB over {} sign-ins ({:.2f} MB per 1000)\n",
             daemon_growth_mb, runs, daemon_growth_mb * 1000.0 / runs);
  if (failures > 0)
    fmt::print("{} host runs did not end with the user name\n", failures);

  ::shutdown(echo_listener, SHUT_RDWR);
  ::close(echo_listener);
  // The shutdown above makes accept4 fail, so the echo thread returns and join completes.
  echo.join();
  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  fs::remove_all(root);
  // The exit status reflects only host failures; the targets affect the printed text alone.
  return failures == 0 ? 0 : 1;
}
