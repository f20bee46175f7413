#include "grpc/run_daemon_call.h"

#include <memory>

#include "net/client/pipe_client.h"
#include "os/error_text.h"

namespace vt::platform::detail {
namespace {

thread_local std::unique_ptr<asio::io_context> t_io_context;

}  // namespace

asio::io_context& thread_io_context() {
  if (!t_io_context) {
    auto io = std::make_unique<asio::io_context>(1);
    // asio brings up its I/O driver on first use; doing it here reports a runtime that cannot
    // be made (no descriptors left, say) as such rather than as a connect failure.
    { PipeStream driver(*io); }
    t_io_context = std::move(io);
  }
  // A run that ran out of work leaves the io_context stopped.
  t_io_context->restart();
  return *t_io_context;
}

void release_thread_io_context([[maybe_unused]] bool clean) {
  // On Windows none outlives its call: one left to a thread's exit is destroyed inside the
  // loader's lock there, and under Wine a host then did not end.
#if defined(_WIN32)
  t_io_context.reset();
#else
  if (!clean)
    t_io_context.reset();
#endif
}

std::string describe_exception(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return vt::os::error_text(e.code());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

DaemonClientError limits_error(const CallLimits& limits) {
  if (limits.stop.stop_requested())
    return DaemonClientError::from_status(
        Status(StatusCode::cancelled, {}, "the call was stopped"));
  return DaemonClientError::from_status(
      Status(StatusCode::deadline_exceeded, {}, "no answer from the daemon before the deadline"));
}

}  // namespace vt::platform::detail
