// vt_bench_chromium_signin [ROUNDS]: a whole sign-in in real headless Chromium, side by side with
// a bare launch of the same Chromium that loads the same page.
//
// Both sides run against one development daemon that approves with its sign-in form
// (--approve-via form): the styled page a person sees, user name filled in, submitted once the
// page has seen its own first paint; the POST is answered with a 302 to the completion URL. Of
// the daemon's other ways, the immediate 302 paints nothing; the script and meta-refresh pages
// are empty, and they and the link leave at once on load, before a paint, by a navigation Fetch
// never pauses (which the bare launch would have to catch differently from the 302 it sees now);
// the popup adds a second window.
//
// The daemon notes when each page request arrives on the system's monotonic clock, which is
// also ours and Chromium's: "first request" is the same clock point for both sides, and "first
// paint" is Chromium's own firstPaint lifecycle timestamp for the sign-in document (the pipe's
// delay does not count).
//
// host: vt_cef with the chromium engine, started with a result pipe; completion is the outcome
//       frame read here. With VT_STANDIN_TRACE the engine writes when it navigates the main page
//       and when Chromium painted it; that navigation, from the start, is the host's own share
//       (process start, daemon call, framework set-up, Chromium's window).
// bare: the same binary with the same switches (the stand-in's own launch code builds them for
//       the settings the host gives), the DevTools pipe, Fetch pausing every request to add the
//       header token, the app window navigated to a fresh sign-in URL asked of the daemon here;
//       completion is the 302 to the completion URL seen at the Response stage.
//
// A paint that comes after completion is lost on both sides (the browser closes); such a round
// does not count. Rounds alternate; each has a fresh root (profile, log) of its own.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/internal/cef_types.h"

#include "chromium/cdp_connection.h"
#include "chromium/chromium_launch.h"
#include "chromium/chromium_process.h"
#include "common/process_run.h"
#include "result_frame/frame_reader.h"
#include "sysd/sysd.h"

namespace {

using vt::bench::percentile;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = vt::standin::CdpConnection::Json;

constexpr std::string_view kHeaderName = "X-Vantorine-Platform-Auth-DTH";
constexpr std::string_view kCompletionScheme = "vantorine-signin:";
constexpr auto kRoundTimeout = std::chrono::seconds(30);

constexpr double kTargetRatio = 1.05;

struct Round {
  std::optional<double> navigation_ms;
  std::optional<double> first_request_ms;
  std::optional<double> first_paint_ms;
  std::optional<double> completion_ms;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Clock::time_point from_ns(long long ns) {
  return Clock::time_point(std::chrono::nanoseconds(ns));
}

// Chromium's MonotonicTime: seconds of the same clock.
Clock::time_point from_seconds(double seconds) {
  return from_ns(std::llround(seconds * 1e9));
}

// The nanoseconds of the engine's trace line that starts with `prefix` ("... at <ns> ns").
std::optional<Clock::time_point> traced_at(const fs::path& trace, std::string_view prefix) {
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) {
      std::istringstream rest(line.substr(prefix.size()));
      long long ns = 0;
      if (rest >> ns) {
        return from_ns(ns);
      }
    }
  }
  return std::nullopt;
}

// A round's private tree: the configuration pointing at the daemon, and the host's fixed paths.
fs::path make_root(const fs::path& base, int round, const fs::path& daemon_socket) {
  const fs::path root = base / fmt::format("round-{}", round);
  fs::create_directories(root / "etc/vantorine");
  fs::create_directories(root / "var/log/vantorine");
  std::ofstream(root / "etc/vantorine/config.json")
      << R"({"debug": false, "socket_default": {"linux": ")" << daemon_socket.string()
      << R"(", "fallback": ""}, "socket_ctrl": {"fallback": ""}})";
  return root;
}

// The first sign-in page request that arrived at the daemon after byte `offset` of its arrivals.
std::optional<Clock::time_point> first_arrival(const fs::path& arrivals, std::streamoff offset) {
  std::ifstream in(arrivals);
  in.seekg(offset);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long long ns = 0;
    std::string method, path;
    if (fields >> ns >> method >> path && method == "GET" && path.starts_with("/signin/")) {
      return from_ns(ns);
    }
  }
  return std::nullopt;
}

std::streamoff end_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::streamoff>(size);
}

// --- host ---

Round host_round(const fs::path& root, const fs::path& arrivals) {
  const std::streamoff offset = end_of(arrivals);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    std::abort();
  const std::string root_env = "VT_ROOT=" + root.string();
  const fs::path trace = root / "host.err";
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 3);
    const int trace_fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(trace_fd, 2);
    ::putenv(const_cast<char*>(root_env.c_str()));
    ::putenv(const_cast<char*>("VT_STANDIN_ENGINE=chromium"));
    ::putenv(const_cast<char*>("VT_STANDIN_TRACE=1"));
    ::execl(VT_CEF_PATH, VT_CEF_PATH, "--result-pipe", "3", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  const auto outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(fds[0]));
  const auto done = Clock::now();
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Round round;
  if (outcome && outcome->kind() == vt::platform::Outcome::Kind::username) {
    round.completion_ms = ms_between(started, done);
  }
  if (auto first = first_arrival(arrivals, offset)) {
    round.first_request_ms = ms_between(started, *first);
  }
  if (auto navigated = traced_at(trace, "vt-standin: chromium: main page navigates at ")) {
    round.navigation_ms = ms_between(started, *navigated);
  }
  if (auto painted = traced_at(trace, "vt-standin: chromium: main page first paint at ")) {
    round.first_paint_ms = ms_between(started, *painted);
  }
  return round;
}

// --- bare ---

class BareSession {
 public:
  explicit BareSession(std::string header_token) : header_token_(std::move(header_token)) {}

  void on_event(vt::standin::CdpConnection& cdp, const std::string& method, const Json& params) {
    if (method == "Target.attachedToTarget") {
      const Json& info = params["targetInfo"];
      if (info.value("type", "") == "page" && !navigated_) {
        navigated_ = true;
        navigate(cdp, params.value("sessionId", ""));
      }
    } else if (method == "Fetch.requestPaused") {
      on_paused(cdp, params);
    } else if (method == "Page.lifecycleEvent" && params.value("name", "") == "firstPaint") {
      std::lock_guard lock(mutex_);
      if (!painted_ && !loader_.empty() && params.value("loaderId", "") == loader_) {
        painted_ = from_seconds(params.value("timestamp", 0.0));
      }
    }
  }

  void set_url(std::string url) { url_ = std::move(url); }

  // Waits for the completion redirect; its time, or nullopt after the timeout.
  std::optional<Clock::time_point> wait_for_completion() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, kRoundTimeout, [&] { return completed_.has_value(); });
    return completed_;
  }

  std::optional<Clock::time_point> navigated() {
    std::lock_guard lock(mutex_);
    return navigated_at_;
  }
  std::optional<Clock::time_point> painted() {
    std::lock_guard lock(mutex_);
    return painted_;
  }

 private:
  // As the engine does when tracing: lifecycle events on, then the sign-in page; the first paint
  // that counts is of the document this navigation loads.
  void navigate(vt::standin::CdpConnection& cdp, const std::string& session_id) {
    cdp.send("Page.enable", Json::object(), session_id);
    cdp.send("Page.setLifecycleEventsEnabled", {{"enabled", true}}, session_id);
    {
      std::lock_guard lock(mutex_);
      navigated_at_ = Clock::now();
    }
    cdp.send("Page.navigate", {{"url", url_}}, session_id,
             [this](const Json* result, const std::string&) {
               if (result != nullptr) {
                 std::lock_guard lock(mutex_);
                 loader_ = result->value("loaderId", "");
               }
             });
  }

  void on_paused(vt::standin::CdpConnection& cdp, const Json& params) {
    const std::string id = params.value("requestId", "");
    if (params.contains("responseStatusCode")) {
      const int status = params.value("responseStatusCode", 0);
      for (const Json& header : params.value("responseHeaders", Json::array())) {
        if (status / 100 == 3 && header.value("name", "") == "Location" &&
            header.value("value", "").starts_with(kCompletionScheme)) {
          {
            std::lock_guard lock(mutex_);
            completed_ = Clock::now();
          }
          done_.notify_all();
          cdp.send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}});
          return;
        }
      }
      cdp.send("Fetch.continueRequest", {{"requestId", id}});
      return;
    }
    Json headers = Json::array();
    const Json original = params["request"].value("headers", Json::object());
    for (const auto& [name, value] : original.items()) {
      headers.push_back({{"name", name}, {"value", value}});
    }
    headers.push_back({{"name", kHeaderName}, {"value", header_token_}});
    cdp.send("Fetch.continueRequest", {{"requestId", id}, {"headers", headers}});
  }

  std::string header_token_;
  std::string url_;
  bool navigated_ = false;  // reader thread only
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Clock::time_point> completed_;
  std::optional<Clock::time_point> navigated_at_;
  std::string loader_;  // of the sign-in document
  std::optional<Clock::time_point> painted_;
};

Round bare_round(const fs::path& root, const fs::path& arrivals, const fs::path& daemon_socket) {
  const std::streamoff offset = end_of(arrivals);
  // What the host gives cef_initialize, for this round's root.
  vt::standin::RecordedSettings settings;
  settings.root_cache_path = (root / "var/cache/vantorine/wcp-cache").string();
  settings.log_file = (root / "var/log/vantorine/vt_cef_chromium.log").string();
  settings.log_severity = LOGSEVERITY_WARNING;

  const auto started = Clock::now();
  auto launch = vt::standin::ChromiumLaunch::prepare(&settings);
  if (!launch) {
    fmt::print(stderr, "bare: {}\n", launch.error());
    return {};
  }
  auto process =
      vt::standin::ChromiumProcess::start(launch->argv(), launch->env(), launch->output());
  if (!process) {
    fmt::print(stderr, "bare: {}\n", process.error());
    return {};
  }
  // Asked while Chromium starts; the navigation waits for both.
  auto sign_in = vt::cef_host::sys_auth_start_async(
      std::nullopt, vt::cef_host::DaemonEndpoint{daemon_socket.string()});
  if (!sign_in) {
    fmt::print(stderr, "bare: {}\n", sign_in.error().message());
    return {};
  }
  BareSession session(sign_in->header_token);
  session.set_url(sign_in->url);
  // Set before the first command: no event comes earlier.
  std::atomic<vt::standin::CdpConnection*> cdp_ptr = nullptr;
  vt::standin::CdpConnection cdp(
      std::move(*process),
      [&](const std::string& method, const Json& params, const std::string&) {
        session.on_event(*cdp_ptr.load(), method, params);
      },
      {});
  cdp_ptr = &cdp;
  cdp.send(
      "Fetch.enable",
      {{"patterns",
        Json::array(
            {{{"urlPattern", "*"}, {"requestStage", "Request"}},
             {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}}})}});
  cdp.send("Target.setAutoAttach",
           {{"autoAttach", true}, {"waitForDebuggerOnStart", false}, {"flatten", true}});
  const auto completed = session.wait_for_completion();
  cdp.send("Browser.close", Json::object());
  cdp.stop(std::chrono::milliseconds(2000));

  Round round;
  if (completed) {
    round.completion_ms = ms_between(started, *completed);
  }
  if (auto first = first_arrival(arrivals, offset)) {
    round.first_request_ms = ms_between(started, *first);
  }
  if (auto navigated = session.navigated()) {
    round.navigation_ms = ms_between(started, *navigated);
  }
  if (auto painted = session.painted()) {
    round.first_paint_ms = ms_between(started, *painted);
  }
  return round;
}

// --- table ---

struct Column {
  std::vector<double> host;
  std::vector<double> bare;
};

double median(const std::vector<double>& values) {
  return percentile(values, 0.5);
}

void print_row(std::string_view name, const Column& column) {
  if (column.host.empty() || column.bare.empty()) {
    fmt::print("{:<24} (no complete rounds)\n", name);
    return;
  }
  fmt::print("{:<24} {:>6} {:>13.1f} {:>10.1f} {:>13.1f} {:>10.1f} {:>7.2f}x\n", name,
             column.host.size(), median(column.host), percentile(column.host, 0.9),
             median(column.bare), percentile(column.bare, 0.9),
             median(column.host) / median(column.bare));
}

// "(target <= 1.05x: met)" for the host / bare ratio of the medians.
void print_target(std::string_view what, const Column& column) {
  if (column.host.empty() || column.bare.empty()) {
    return;
  }
  const double ratio = median(column.host) / median(column.bare);
  fmt::print("host / bare median time to {}: {:.2f}x (target <= {}x: {})\n", what, ratio,
             kTargetRatio, ratio <= kTargetRatio ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  ::unsetenv("DISPLAY");  // headless, both sides
  std::string base_template = (fs::temp_directory_path() / "vt-bench-chromium-XXXXXX").string();
  const fs::path base = ::mkdtemp(base_template.data());
  const fs::path daemon_socket = base / "sys.sock";
  const fs::path arrivals = base / "arrivals";

  const pid_t daemon = ::fork();
  if (daemon == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execl(VT_SYSD_DEV_PATH, VT_SYSD_DEV_PATH, "--socket", daemon_socket.c_str(), "--approve",
            "bencher", "--approve-via", "form", "--record-arrivals", arrivals.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !fs::exists(daemon_socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  Column navigation, first_request, first_paint, completion;
  int failures = 0;
  auto take = [&](const Round& round, bool host) {
    if (!round.navigation_ms || !round.first_request_ms || !round.first_paint_ms ||
        !round.completion_ms) {
      ++failures;
      return;
    }
    (host ? navigation.host : navigation.bare).push_back(*round.navigation_ms);
    (host ? first_request.host : first_request.bare).push_back(*round.first_request_ms);
    (host ? first_paint.host : first_paint.bare).push_back(*round.first_paint_ms);
    (host ? completion.host : completion.bare).push_back(*round.completion_ms);
  };
  // One of each first, to warm the page cache; not counted.
  host_round(make_root(base, -1, daemon_socket), arrivals);
  bare_round(make_root(base, -2, daemon_socket), arrivals, daemon_socket);
  for (int i = 0; i < rounds; ++i) {
    const fs::path host_root = make_root(base, 2 * i, daemon_socket);
    const fs::path bare_root = make_root(base, 2 * i + 1, daemon_socket);
    if (i % 2 == 0) {
      take(host_round(host_root, arrivals), true);
      take(bare_round(bare_root, arrivals, daemon_socket), false);
    } else {
      take(bare_round(bare_root, arrivals, daemon_socket), false);
      take(host_round(host_root, arrivals), true);
    }
    fs::remove_all(host_root);
    fs::remove_all(bare_root);
  }

  fmt::print("{:<24} {:>6} {:>13} {:>10} {:>13} {:>10} {:>8}\n", "from start to", "rounds",
             "host med ms", "host p90", "bare med ms", "bare p90", "ratio");
  print_row("sign-in page navigated", navigation);
  print_row("first page request", first_request);
  print_row("first paint", first_paint);
  print_row("completion", completion);
  if (!navigation.host.empty()) {
    fmt::print(
        "\nhost's own share, from its start to navigating the sign-in page: {:.1f} ms median, "
        "{:.1f} ms p90\n",
        median(navigation.host), percentile(navigation.host, 0.9));
  }
  print_target("the first page request", first_request);
  print_target("first paint", first_paint);
  if (!completion.host.empty() && !completion.bare.empty()) {
    const double ratio = median(completion.host) / median(completion.bare);
    fmt::print("host / bare median time to completion: {:.2f}x (target <= 1.2x: {})\n", ratio,
               ratio <= 1.2 ? "met" : "NOT met");
  }
  if (failures > 0)
    fmt::print("{} rounds did not complete or paint\n", failures);

  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  fs::remove_all(base);
  return failures == 0 ? 0 : 1;
}
