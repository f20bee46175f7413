#include <windows.h>
// After windows.h, which declares what it uses.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "os/handle.h"
#include "result_frame/frame_reader.h"
#include "session.h"

namespace vt::credprov_sim {
namespace {

using Clock = std::chrono::steady_clock;
using vt::os::NativeHandle;
using vt::os::OwnedHandle;
using vt::platform::FrameReader;

// After the host has ended, how long something it started may still hold the result pipe open.
constexpr auto END_OF_FILE_GRACE = std::chrono::seconds(2);

void note(std::string_view text) {
  fmt::print(stderr, "vt-credprov-sim: {}\n", text);
}

std::string windows_error_text(DWORD error) {
  return std::error_code(static_cast<int>(error), std::system_category()).message();
}

HANDLE as_handle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

NativeHandle as_native(HANDLE handle) {
  return static_cast<NativeHandle>(reinterpret_cast<std::uintptr_t>(handle));
}

Clock::time_point after(Clock::time_point start, Seconds delay) {
  return start + std::chrono::duration_cast<Clock::duration>(delay);
}

// Console control events (Ctrl-C, Ctrl-Break, the console closing), counted and signalled to
// the session's wait. The handler runs on a thread of its own.
struct Interrupts {
  HANDLE event = nullptr;
  std::atomic<int> count{0};
  std::atomic<DWORD> last{0};
};
Interrupts interrupts;

BOOL WINAPI on_console_control(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
    return FALSE;
  interrupts.last = type;
  ++interrupts.count;
  ::SetEvent(interrupts.event);
  return TRUE;
}

std::string_view control_name(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    default:
      return "console closed";
  }
}

struct PipeEnds {
  OwnedHandle read;
  OwnedHandle write;
};

// Neither end inheritable; the host's end is made so just before it starts.
vt::expected<PipeEnds, std::string> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) {
    return vt::unexpected(
        fmt::format("cannot create a pipe: {}", windows_error_text(::GetLastError())));
  }
  return PipeEnds{OwnedHandle(as_native(read)), OwnedHandle(as_native(write))};
}

vt::expected<void, std::string> make_inheritable(const OwnedHandle& handle) {
  if (!::SetHandleInformation(as_handle(handle.get()), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return vt::unexpected(fmt::format("cannot make a pipe end inheritable: {}",
                                      windows_error_text(::GetLastError())));
  }
  return {};
}

// Reads the result pipe on a thread of its own (anonymous pipes have no overlapped I/O), so
// the session can wait for the host, the console and its timers meanwhile. Shared with that
// thread, which may outlive the session when the pipe is given up on.
struct ResultStream {
  explicit ResultStream(OwnedHandle pipe)
      : handle(std::move(pipe)), done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ResultStream() {
    if (done != nullptr)
      ::CloseHandle(done);
  }
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;

  OwnedHandle handle;
  HANDLE done;  // set once the pipe reached its end or failed

  std::mutex mutex;
  FrameReader reader;
  bool frame_failed = false;
  std::size_t trailing_bytes = 0;
  std::string received;
  std::optional<std::string> read_failure;
};

void read_until_end(const std::shared_ptr<ResultStream>& stream) {
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    const auto count = vt::os::read_some(stream->handle.get(), buffer);
    std::lock_guard lock(stream->mutex);
    if (!count) {
      stream->read_failure =
          fmt::format("reading the result pipe failed: {}", count.error().message());
      break;
    }
    if (*count == 0)
      break;
    auto bytes = std::span(buffer).first(*count);
    keep_received(stream->received, bytes);
    if (!stream->frame_failed && !stream->reader.complete()) {
      const auto taken = stream->reader.feed(bytes);
      if (!taken) {
        stream->frame_failed = true;  // keep draining so the host is never stuck on a full pipe
        continue;
      }
      bytes = bytes.subspan(*taken);
    }
    if (stream->reader.complete())
      stream->trailing_bytes += bytes.size();
  }
  ::SetEvent(stream->done);
}

// The credential provider's side of one sign-in, driven by WaitForMultipleObjects.
class Session {
 public:
  Session(const SimOptions& options, OwnedHandle result, OwnedHandle control, HostProcess host)
      : options_(options),
        stream_(std::make_shared<ResultStream>(std::move(result))),
        control_(std::move(control)),
        host_(std::move(host)) {
    reader_ = std::thread(read_until_end, stream_);
    const auto start = Clock::now();
    if (options.cancel_after)
      cancel_at_ = after(start, *options.cancel_after);
    if (options.close_control_after)
      close_control_at_ = after(start, *options.close_control_after);
    if (options.timeout)
      timeout_at_ = after(start, *options.timeout);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (reader_.joinable())
      reader_.detach();  // still blocked on a pipe someone else holds open
  }

  SessionReport run() {
    while (!finished()) {
      std::vector<HANDLE> waits = {interrupts.event};
      if (!reading_done_)
        waits.push_back(stream_->done);
      if (!status_)
        waits.push_back(static_cast<HANDLE>(host_.process_handle()));
      const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                  FALSE, wait_timeout_ms());
      if (woke == WAIT_FAILED) {
        note(fmt::format("waiting failed: {}", windows_error_text(::GetLastError())));
        host_.kill_all();
        stop_reading();
      }
      handle_interrupts();
      if (!reading_done_ && ::WaitForSingleObject(stream_->done, 0) == WAIT_OBJECT_0) {
        reading_done_ = true;
        eof_deadline_.reset();
        reader_.join();
      }
      run_due_timers();
      if (!status_) {
        status_ = host_.poll_status();
        if (status_ && !reading_done_)
          eof_deadline_ = Clock::now() + END_OF_FILE_GRACE;
      }
    }
    return report();
  }

 private:
  bool finished() const { return status_ && reading_done_; }

  DWORD wait_timeout_ms() const {
    std::optional<Clock::time_point> next;
    for (const auto& deadline :
         {cancel_at_, close_control_at_, timeout_at_, kill_at_, eof_deadline_}) {
      if (deadline && (!next || *deadline < *next))
        next = deadline;
    }
    if (!next)
      return INFINITE;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<DWORD>(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
  }

  void run_due_timers() {
    const auto now = Clock::now();
    const auto due = [now](std::optional<Clock::time_point>& deadline) {
      if (!deadline || *deadline > now)
        return false;
      deadline.reset();
      return true;
    };
    if (due(cancel_at_))
      cancel("--cancel-after");
    if (due(close_control_at_))
      close_control("--close-control-after");
    if (due(timeout_at_) && !status_) {
      note("timeout: cancelling the host");
      timed_out_ = true;
      cancel("--timeout");
      kill_at_ = after(now, options_.kill_after);
    }
    if (due(kill_at_) && !status_) {
      note("the host did not end: killing it");
      host_.kill_all();
    }
    if (due(eof_deadline_) && !reading_done_) {
      note("the result pipe is still open after the host ended: giving up on it");
      stop_reading();
    }
  }

  void handle_interrupts() {
    const int seen = interrupts.count;
    for (; handled_interrupts_ < seen; ++handled_interrupts_) {
      if (status_)
        continue;
      if (handled_interrupts_ == 0 && control_) {
        cancel(control_name(interrupts.last));
      } else {
        note("killing the host");
        host_.kill_all();
      }
    }
  }

  void cancel(std::string_view why) {
    if (!control_) {
      note(fmt::format("{}: no control pipe to cancel through", why));
      return;
    }
    const std::byte cancel_byte{1};
    const auto written = vt::os::write_some(control_.get(), std::span(&cancel_byte, 1));
    if (written && *written == 1) {
      note(fmt::format("{}: cancel byte written", why));
    } else {
      note(fmt::format("{}: cannot write the cancel byte: {}", why,
                       written ? std::string("nothing written") : written.error().message()));
    }
  }

  void close_control(std::string_view why) {
    if (!control_)
      return;
    control_.close();
    note(fmt::format("{}: control pipe closed", why));
  }

  void stop_reading() {
    reading_done_ = true;
    eof_deadline_.reset();
  }

  SessionReport report() const {
    SessionReport report;
    report.host = status_;
    std::lock_guard lock(stream_->mutex);
    report.received = stream_->received;
    const auto frame = stream_->reader.finish();
    if (frame)
      report.outcome = *frame;
    if (stream_->read_failure) {
      report.failure = stream_->read_failure;
    } else if (!frame) {
      report.failure = frame.error().display_text();
    } else if (stream_->trailing_bytes > 0) {
      report.failure = fmt::format("{} unexpected bytes after the frame", stream_->trailing_bytes);
    } else if (status_ && std::get<Exited>(*status_).code != 0) {
      report.failure = fmt::format("host ended with {}", describe(*status_));
    }
    if (timed_out_ && report.failure)
      *report.failure += " (after the timeout)";
    return report;
  }

  const SimOptions& options_;
  std::shared_ptr<ResultStream> stream_;
  std::thread reader_;
  bool reading_done_ = false;
  OwnedHandle control_;
  HostProcess host_;

  std::optional<HostStatus> status_;
  int handled_interrupts_ = 0;
  bool timed_out_ = false;
  std::optional<Clock::time_point> cancel_at_;
  std::optional<Clock::time_point> close_control_at_;
  std::optional<Clock::time_point> timeout_at_;
  std::optional<Clock::time_point> kill_at_;
  std::optional<Clock::time_point> eof_deadline_;
};

SessionReport failed_to_start(std::string why) {
  SessionReport report;
  report.failure = std::move(why);
  return report;
}

}  // namespace

SessionReport run_session(const SimOptions& options, const std::string& host_path) {
  if (interrupts.event == nullptr) {
    interrupts.event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (interrupts.event == nullptr || !::SetConsoleCtrlHandler(on_console_control, TRUE)) {
      return failed_to_start(
          fmt::format("cannot take console events: {}", windows_error_text(::GetLastError())));
    }
  }

  auto result = make_pipe();
  if (!result)
    return failed_to_start(result.error());
  if (auto made = make_inheritable(result->write); !made)
    return failed_to_start(made.error());
  std::optional<PipeEnds> control;
  std::vector<std::string> args = {"--result-pipe", std::to_string(result->write.get())};
  std::vector<InheritedHandle> inherited = {result->write.get()};
  if (options.cancel_pipe) {
    auto made = make_pipe();
    if (!made)
      return failed_to_start(made.error());
    control = std::move(*made);
    if (auto inheritable = make_inheritable(control->read); !inheritable)
      return failed_to_start(inheritable.error());
    args.insert(args.end(), {"--cancel-pipe", std::to_string(control->read.get())});
    inherited.push_back(control->read.get());
  }
  if (options.login_hint)
    args.insert(args.end(), {"--login-hint", *options.login_hint});
  args.insert(args.end(), options.host_args.begin(), options.host_args.end());

  auto host = HostProcess::start(host_path, args, inherited);
  if (!host)
    return failed_to_start(host.error());
  note(fmt::format("started {} (pid {})", host_path, host->pid()));
  // Only the host holds these now, so its exit is our end of file.
  result->write.close();
  OwnedHandle control_write;
  if (control) {
    control->read.close();
    control_write = std::move(control->write);
  }

  Session session(options, std::move(result->read), std::move(control_write), std::move(*host));
  return session.run();
}

}  // namespace vt::credprov_sim
