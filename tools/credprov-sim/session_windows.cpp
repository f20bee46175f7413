#include <windows.h>
// After windows.h, which declares what it uses.
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/windows_handles.h"
#include "os/error_text.h"
#include "os/handle.h"
#include "session.h"
#include "session_core.h"

namespace vt::credprov_sim {
namespace {

using vt::os::NativeHandle;
using vt::os::OwnedHandle;

std::string windows_error_text(DWORD error) {
  return vt::os::error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

HANDLE as_handle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

NativeHandle as_native(HANDLE handle) {
  return static_cast<NativeHandle>(reinterpret_cast<std::uintptr_t>(handle));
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
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;

  OwnedHandle handle;
  vt::UniqueHandle done;  // set once the pipe reached its end or failed

  std::mutex mutex;
  ResultDecoder decoder;
};

void read_until_end(const std::shared_ptr<ResultStream>& stream) {
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    const auto count = vt::os::read_some(stream->handle.get(), buffer);
    std::lock_guard lock(stream->mutex);
    if (!count) {
      stream->decoder.fail(
          fmt::format("reading the result pipe failed: {}", count.error().message()));
      break;
    }
    if (*count == 0)
      break;
    stream->decoder.take(std::span(buffer).first(*count));
  }
  ::SetEvent(stream->done.get());
}

// The credential provider's side of one sign-in, driven by WaitForMultipleObjects.
class Session {
 public:
  Session(const SimOptions& options, OwnedHandle result, OwnedHandle control, HostProcess host)
      : core_(options, std::move(control), std::move(host)),
        stream_(std::make_shared<ResultStream>(std::move(result))),
        reader_(read_until_end, stream_) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (reader_.joinable())
      reader_.detach();  // still blocked on a pipe someone else holds open
  }

  SessionReport run() {
    while (!core_.finished()) {
      std::vector<HANDLE> waits = {interrupts.event};
      if (core_.reading())
        waits.push_back(stream_->done.get());
      if (!core_.host_ended())
        waits.push_back(static_cast<HANDLE>(core_.host().process_handle()));
      const auto wait = core_.wait_time();
      const DWORD woke =
          ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                   wait ? static_cast<DWORD>(wait->count()) : INFINITE);
      if (woke == WAIT_FAILED)
        core_.wait_failed(fmt::format("waiting failed: {}", windows_error_text(::GetLastError())));
      handle_interrupts();
      if (core_.reading() && ::WaitForSingleObject(stream_->done.get(), 0) == WAIT_OBJECT_0) {
        core_.stop_reading();
        reader_.join();
      }
      core_.step();
    }
    std::lock_guard lock(stream_->mutex);
    return core_.report(stream_->decoder);
  }

 private:
  void handle_interrupts() {
    for (const int seen = interrupts.count; handled_interrupts_ < seen; ++handled_interrupts_)
      core_.interrupt(control_name(interrupts.last));
  }

  SessionCore core_;
  std::shared_ptr<ResultStream> stream_;
  std::thread reader_;
  int handled_interrupts_ = 0;
};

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
  if (options.cancel_pipe) {
    auto made = make_pipe();
    if (!made)
      return failed_to_start(made.error());
    control = std::move(*made);
    if (auto inheritable = make_inheritable(control->read); !inheritable)
      return failed_to_start(inheritable.error());
  }
  auto started = start_host(options, host_path, std::move(*result), std::move(control));
  if (!started)
    return failed_to_start(started.error());
  Session session(options, std::move(started->result), std::move(started->control),
                  std::move(started->host));
  return session.run();
}

}  // namespace vt::credprov_sim
