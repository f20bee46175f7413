// The result pipe, host side: one frame written to the handle the credential provider gave us.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <system_error>

#include "base/expected.h"
#include "os/handle.h"
#include "result_frame/outcome.h"
#include "result_frame/result_pipe_error.h"

namespace vt::cef_host {

// Writes the frame of `outcome` (made to fit the frame limit first, fit_to_frame) to `handle`,
// all of it: a write that takes only part continues with the rest, an interrupted write is
// repeated, a full non-blocking pipe is waited for. Fails with the I/O error of the first write
// that fails, or "failed to write whole buffer" when a write takes nothing. Neither closes nor
// flushes the handle. Safe on a pipe whose reader has gone: that is an error, never a signal.
vt::expected<void, vt::platform::ResultPipeError> write_result(
    vt::os::NativeHandle handle, const vt::platform::Outcome& outcome);

namespace detail {

// One write, as vt::os::write_some does it; replaceable so tests can script the answers.
using WriteSome =
    std::function<vt::expected<std::size_t, std::error_code>(std::span<const std::byte>)>;

// Waits until the handle takes a write again, as vt::os::wait_writable does.
using WaitWritable = std::function<std::error_code()>;

// The write loop of write_result over any single-write and wait function.
vt::expected<void, vt::platform::ResultPipeError> write_all(std::span<const std::byte> bytes,
                                                            const WriteSome& write_some,
                                                            const WaitWritable& wait_writable);

}  // namespace detail
}  // namespace vt::cef_host
