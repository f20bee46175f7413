#include "grpc/run_daemon_call.h"

#include <memory>

#include "net/client/pipe_client.h"
#include "os/error_text.h"

namespace vt::platform::detail {
namespace {

#if !defined(_WIN32)
// Windows keeps none: a thread_local with a destructor is torn down inside the loader's lock at
// a thread's exit there, and under Wine a host then sometimes did not end.
thread_local std::unique_ptr<asio::io_context> t_kept_io_context;
#endif

}  // namespace

std::unique_ptr<asio::io_context> take_io_context() {
#if !defined(_WIN32)
  if (t_kept_io_context) {
    // A run that ran out of work leaves the io_context stopped.
    t_kept_io_context->restart();
    return std::move(t_kept_io_context);
  }
#endif
  auto io = std::make_unique<asio::io_context>(1);
  // asio brings up its I/O driver on first use; doing it here reports a runtime that cannot be
  // made (no descriptors left, say) as such rather than as a connect failure.
  { PipeStream driver(*io); }
  return io;
}

void give_back_io_context(std::unique_ptr<asio::io_context> io, [[maybe_unused]] bool clean) {
#if !defined(_WIN32)
  if (clean) {
    t_kept_io_context = std::move(io);
    return;
  }
#endif
  io.reset();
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
