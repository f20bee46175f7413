// vt_bench_concurrent_signin [ROUNDS]: N whole sign-ins at once on one machine, as processes
// sharing one VT_ROOT and one development daemon (which approves each session's login hint).
//
// Scripted engine with N = 1, 4, 16; headless Chromium with N = 1, 2, 4 (skipped without
// Chromium). Per row: the wall time of each sign-in from the common start to its host's exit
// (p50, p95), the peak RSS wait4 gives for the host (the largest of the host and the processes
// it reaped: with Chromium, Chromium's browser process), and with Chromium the peak PSS of all
// the hosts' process trees together, per sign-in (sampled from /proc every 20 ms).
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/process_run.h"
#include "result_frame/frame_reader.h"

namespace {

using vt::bench::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SignIn {
  double wall_ms = 0;
  double peak_rss_mb = 0;
  bool ok = false;
};

// Parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size())
      continue;
    result[std::stoi(name)] = std::atoi(line.c_str() + close + 4);
  }
  return result;
}

double pss_mb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Pss:"))
      return std::atof(line.c_str() + 4) / 1024.0;
  }
  return 0;
}

// PSS of `roots` and everything below them.
double tree_pss_mb(const std::set<pid_t>& roots) {
  const auto parent_of = parents();
  double total = 0;
  for (const auto& [pid, parent] : parent_of) {
    for (pid_t at = pid; at > 1;) {
      if (roots.contains(at)) {
        total += pss_mb(pid);
        break;
      }
      const auto up = parent_of.find(at);
      at = up == parent_of.end() ? 0 : up->second;
    }
  }
  return total;
}

struct Row {
  std::string engine;
  int at_once = 0;
  std::vector<SignIn> sign_ins;
  double peak_tree_pss_mb = 0;  // the largest of the rounds, all hosts together
};

// One round: `at_once` hosts started together; each thread reads its host's frame and reaps it.
void run_round(Row& row, const fs::path& root, bool chromium, int round) {
  std::vector<int> read_ends(static_cast<std::size_t>(row.at_once));
  std::vector<pid_t> hosts;
  std::vector<std::string> users;
  const auto started = Clock::now();
  for (int i = 0; i < row.at_once; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      std::abort();
    users.push_back(fmt::format("bench{}-{}", round, i));
    std::vector<std::string> env = {"VT_ROOT=" + root.string()};
    env.push_back(chromium ? "VT_STANDIN_ENGINE=chromium" : "VT_STANDIN_SCRIPT=fetch");
    hosts.push_back(vt::bench::spawn_with_result_pipe(
        {VT_CEF_PATH, "--result-pipe", "3", "--login-hint", users.back()}, env, fds[1],
        vt::bench::Output::discarded));
    ::close(fds[1]);
    read_ends[static_cast<std::size_t>(i)] = fds[0];
  }
  std::atomic<int> running{row.at_once};
  std::thread sampler;
  if (chromium) {
    sampler = std::thread([&] {
      const std::set<pid_t> roots(hosts.begin(), hosts.end());
      while (running.load() > 0) {
        row.peak_tree_pss_mb = std::max(row.peak_tree_pss_mb, tree_pss_mb(roots));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  std::vector<SignIn> results(static_cast<std::size_t>(row.at_once));
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < results.size(); ++i) {
    readers.emplace_back([&, i] {
      const auto outcome =
          vt::platform::read_frame(static_cast<vt::os::NativeHandle>(read_ends[i]));
      ::close(read_ends[i]);
      int status = 0;
      rusage usage{};
      ::wait4(hosts[i], &status, 0, &usage);
      SignIn& result = results[i];
      result.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      result.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
      result.ok = outcome.has_value() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                  *outcome == vt::platform::Outcome::username(users[i]);
      --running;
    });
  }
  for (auto& reader : readers)
    reader.join();
  if (sampler.joinable())
    sampler.join();
  row.sign_ins.insert(row.sign_ins.end(), results.begin(), results.end());
}

void print(const std::vector<Row>& rows) {
  fmt::print("{:<9} {:>8} {:>9} {:>9} {:>9} {:>14} {:>20} {:>7}\n", "engine", "at once", "sign-ins",
             "p50 ms", "p95 ms", "max RSS MB", "tree PSS MB/sign-in", "failed");
  for (const Row& row : rows) {
    std::vector<double> wall, rss;
    int failed = 0;
    for (const SignIn& sign_in : row.sign_ins) {
      wall.push_back(sign_in.wall_ms);
      rss.push_back(sign_in.peak_rss_mb);
      failed += sign_in.ok ? 0 : 1;
    }
    const std::string pss =
        row.peak_tree_pss_mb > 0 ? fmt::format("{:.1f}", row.peak_tree_pss_mb / row.at_once) : "-";
    fmt::print("{:<9} {:>8} {:>9} {:>9.1f} {:>9.1f} {:>14.2f} {:>20} {:>7}\n", row.engine,
               row.at_once, row.sign_ins.size(), percentile(wall, 0.5), percentile(wall, 0.95),
               percentile(rss, 0.5), pss, failed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* chromium_override = std::getenv("VT_STANDIN_CHROMIUM");
  const bool have_chromium =
      ::access(chromium_override ? chromium_override : "/usr/lib/chromium/chromium", X_OK) == 0;

  std::string root_template = (fs::temp_directory_path() / "vt-bench-concurrent-XXXXXX").string();
  const fs::path root = ::mkdtemp(root_template.data());
  const fs::path daemon_socket = root / "sys.sock";
  fs::create_directories(root / "etc/vantorine");
  std::ofstream(root / "etc/vantorine/config.json")
      << R"({"debug": false, "socket_default": {"linux": ")" << daemon_socket.string()
      << R"(", "fallback": ""}, "socket_ctrl": {"fallback": ""}})";
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execl(VT_SYSD_DEV_PATH, VT_SYSD_DEV_PATH, "--socket", daemon_socket.c_str(), "--approve-hint",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !fs::exists(daemon_socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::vector<Row> rows;
  for (const int n : {1, 4, 16})
    rows.push_back({"scripted", n, {}, 0});
  if (have_chromium) {
    for (const int n : {1, 2, 4})
      rows.push_back({"chromium", n, {}, 0});
  }
  int failures = 0;
  for (Row& row : rows) {
    const bool chromium = row.engine == "chromium";
    run_round(row, root, chromium, -1);  // warm the page cache; not counted
    row.sign_ins.clear();
    row.peak_tree_pss_mb = 0;
    for (int round = 0; round < rounds; ++round)
      run_round(row, root, chromium, round);
    for (const SignIn& sign_in : row.sign_ins)
      failures += sign_in.ok ? 0 : 1;
  }
  print(rows);
  if (!have_chromium)
    fmt::print("\nChromium is not installed: its rows were skipped\n");
  fmt::print("\nmachine: {} cores, load average {}\n", std::thread::hardware_concurrency(), [] {
    std::ifstream load("/proc/loadavg");
    std::string text;
    std::getline(load, text);
    return text;
  }());

  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
