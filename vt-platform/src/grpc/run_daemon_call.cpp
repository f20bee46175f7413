#include "grpc/run_daemon_call.h"

#include "os/error_text.h"

namespace vt::platform::detail {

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
