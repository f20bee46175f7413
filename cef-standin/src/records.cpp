/*
 * Holds one process-wide record behind a single mutex: the call log and per-name counts, faults,
 * escapes, requests, settings, and the switches that make later calls fail or defer. The reporting
 * functions append to it under the lock. The control functions either return copies of the stored
 * values or flip the switches. reset_records clears everything except the problems flag and then
 * restarts the phase. Faults, escapes, a non-empty shutdown report and note_problem all raise the
 * problems flag, and nothing here lowers it.
 */
#include "records.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "phase.h"

namespace vt::standin {
namespace {

struct Records {
  std::mutex mutex;
  std::vector<std::string> call_log;
  std::map<std::string, std::size_t, std::less<>> call_counts;
  std::vector<std::string> faults;
  std::vector<std::string> escapes;
  std::optional<int> api_hash_version;
  std::vector<ExecuteProcessCall> execute_process_calls;
  std::optional<RecordedSettings> settings;
  std::vector<std::string> shutdown_report;
  std::vector<RequestRecord> requests;
  std::vector<std::int64_t> delayed_posts;
  bool fail_next_initialize = false;
  std::optional<int> sub_process_exit_code;
  bool defer_browser_creation = false;
  // Maps a name to the number of upcoming calls that should fail; an entry is erased when its
  // count reaches zero.
  std::map<std::string, int, std::less<>> failing_calls;
  bool problems = false;
};

// Never destroyed: threads and exit handlers may still report while statics are torn down.
Records& records() {
  static auto* instance = new Records;
  return *instance;
}

}  // namespace

bool tracing() {
  // The variable is read once, on first use, so later changes to it have no effect. Any non-empty
  // value other than "0" turns tracing on, including "false".
  static const bool trace = [] {
    const char* value = std::getenv("VT_STANDIN_TRACE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return trace;
}

void note_call(std::string_view function) {
  if (tracing()) {
    fmt::print(stderr, "vt-standin: call {}\n", function);
    std::fflush(stderr);
  }
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.call_log.emplace_back(function);
  // The transparent std::less<> lets find take the string_view directly; the name is copied into a
  // string only on its first call.
  auto it = r.call_counts.find(function);
  if (it == r.call_counts.end()) {
    r.call_counts.emplace(std::string(function), 1);
  } else {
    ++it->second;
  }
}

void report_fault(std::string text) {
  // The line is printed before the lock is taken, so the fault appears on stderr whether or not
  // the records are ever read.
  fmt::print(stderr, "vt-standin: fault: {}\n", text);
  std::fflush(stderr);
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.faults.push_back(std::move(text));
  r.problems = true;
}

void note_escape(std::string text) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.escapes.push_back(std::move(text));
  r.problems = true;
}

void fatal_fault(std::string text) {
  fmt::print(stderr, "vt-standin: fatal fault: {}\n", text);
  std::fflush(stderr);
  // abort ends the process without unwinding, so nothing is recorded; only the stderr line
  // remains.
  std::abort();
}

void note_api_hash_version(int version) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // Only the first version reported is kept; later ones are ignored until a reset.
  if (!r.api_hash_version) {
    r.api_hash_version = version;
  }
}

void note_execute_process(ExecuteProcessCall call) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.execute_process_calls.push_back(std::move(call));
}

void note_settings(RecordedSettings settings) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.settings = std::move(settings);
}

int sub_process_exit_code() {
  {
    auto& r = records();
    std::lock_guard lock(r.mutex);
    // A code set through set_sub_process_exit_code takes precedence over the environment variable.
    if (r.sub_process_exit_code) {
      return *r.sub_process_exit_code;
    }
  }
  const char* value = std::getenv("VT_STANDIN_SUB_PROCESS_EXIT_CODE");
  int code = 0;
  if (value != nullptr) {
    const std::string_view text(value);
    // If the text does not start with a number, code stays 0; "12x" gives 12, while " 12" and
    // "+12" give 0.
    std::from_chars(text.data(), text.data() + text.size(), code);
  }
  return code;
}

void set_sub_process_exit_code(int code) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.sub_process_exit_code = code;
}

bool browser_creation_deferred() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.defer_browser_creation;
}

void defer_browser_creation(bool defer) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.defer_browser_creation = defer;
}

bool take_initialize_failure() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // The flag is read and cleared in one locked step, so one fail_next_initialize makes exactly one
  // call here return true.
  return std::exchange(r.fail_next_initialize, false);
}

bool take_call_failure(std::string_view function) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  auto it = r.failing_calls.find(function);
  if (it == r.failing_calls.end())
    return false;
  // After two fail_next_call("x"), the count is 2: the next two calls return true, and the third
  // finds no entry and returns false.
  if (--it->second == 0)
    r.failing_calls.erase(it);
  return true;
}

void note_request(RequestRecord request) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.requests.push_back(std::move(request));
}

void note_delayed_post(std::int64_t delay_ms) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.delayed_posts.push_back(delay_ms);
}

std::vector<std::int64_t> delayed_post_delays() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.delayed_posts;
}

std::vector<RequestRecord> requests() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.requests;
}

void set_shutdown_report(std::vector<std::string> lines) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // An empty report leaves problems as it was; it never lowers the flag.
  if (!lines.empty()) {
    r.problems = true;
  }
  r.shutdown_report = std::move(lines);
}

bool problems_seen() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.problems;
}

void note_problem() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.problems = true;
}

// --- control API ---

void fail_next_initialize() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.fail_next_initialize = true;
}

void fail_next_call(std::string_view function) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  // operator[] inserts 0 for a new name, so each call adds one pending failure.
  ++r.failing_calls[std::string(function)];
}

void reset_records() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  r.failing_calls.clear();
  r.call_log.clear();
  r.call_counts.clear();
  r.faults.clear();
  r.escapes.clear();
  r.api_hash_version.reset();
  r.execute_process_calls.clear();
  r.settings.reset();
  r.shutdown_report.clear();
  r.requests.clear();
  r.delayed_posts.clear();
  r.fail_next_initialize = false;
  r.sub_process_exit_code.reset();
  r.defer_browser_creation = false;
  // This runs while the records lock is still held, and problems stays set.
  restart_phase_if_ended();
}

void begin_process() {
  restart_phase_if_ended();
}

std::size_t call_count(std::string_view function) {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  auto it = r.call_counts.find(function);
  return it == r.call_counts.end() ? 0 : it->second;
}

std::vector<std::string> call_log() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.call_log;
}

std::optional<int> api_hash_version() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.api_hash_version;
}

std::vector<ExecuteProcessCall> execute_process_calls() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.execute_process_calls;
}

std::optional<RecordedSettings> recorded_settings() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.settings;
}

std::vector<std::string> last_shutdown_report() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.shutdown_report;
}

std::vector<std::string> faults() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.faults;
}

std::vector<std::string> escapes() {
  auto& r = records();
  std::lock_guard lock(r.mutex);
  return r.escapes;
}

}  // namespace vt::standin
