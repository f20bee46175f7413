/*
 * Encodes one outcome as a frame and pushes every byte of it through a native handle. write_result
 * fits the outcome to the frame limit, encodes it and hands the bytes to detail::write_all, along
 * with two closures over the handle: one does a single write, the other waits until the handle is
 * writable. write_all keeps no state of its own beyond the shrinking span, so tests can drive it
 * with scripted write and wait functions.
 */
#include "handler/result_pipe.h"

#include <algorithm>
#include <vector>

#include "result_frame/frame_codec.h"

namespace vt::cef_host {

using vt::platform::ResultPipeError;

namespace detail {

vt::expected<void, ResultPipeError> write_all(std::span<const std::byte> bytes,
                                              const WriteSome& write_some,
                                              const WaitWritable& wait_writable) {
  // Each pass drops what the last write took. A write that takes 3 of 9 bytes leaves 6 for the
  // next pass.
  while (!bytes.empty()) {
    const auto written = write_some(bytes);
    if (!written) {
      if (written.error() == std::errc::interrupted)
        continue;
      if (written.error() == std::errc::resource_unavailable_try_again) {
        // A non-blocking pipe that is full for now: the frame goes out once there is room.
        if (const std::error_code waited = wait_writable())
          return vt::unexpected(ResultPipeError::io(waited));
        continue;
      }
      return vt::unexpected(ResultPipeError::io(written.error()));
    }
    // Without this check, a write reporting zero bytes would repeat forever on the same span.
    if (*written == 0)
      return vt::unexpected(ResultPipeError::io("failed to write whole buffer"));
    // The min keeps subspan in range even if write_some reports more bytes than it was given.
    bytes = bytes.subspan(std::min(*written, bytes.size()));
  }
  return {};
}

}  // namespace detail

vt::expected<void, ResultPipeError> write_result(vt::os::NativeHandle handle,
                                                 const vt::platform::Outcome& outcome) {
  const std::vector<std::byte> frame =
      vt::platform::encode_frame(vt::platform::fit_to_frame(outcome));
  return detail::write_all(
      frame,
      [handle](std::span<const std::byte> bytes) { return vt::os::write_some(handle, bytes); },
      [handle] { return vt::os::wait_writable(handle); });
}

}  // namespace vt::cef_host
