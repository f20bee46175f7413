// Reading the one frame of a result pipe, as the credential provider does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.h"
#include "os/handle.h"
#include "result_frame/frame_codec.h"
#include "result_frame/outcome.h"
#include "result_frame/result_pipe_error.h"

namespace vt::platform {

// Assembles one frame from bytes as they arrive, in pieces of any size. Callers that poll a
// pipe feed it what they read; read_frame() drives it with blocking reads.
class FrameReader {
 public:
  // How many more bytes complete the frame: the prefix first, then the message it announces.
  // Never more than FRAME_PREFIX_SIZE + MAX_FRAME_LENGTH; 0 once complete or failed.
  std::size_t wanted() const noexcept;

  // Takes at most wanted() bytes of `input` and returns how many it took. Fails with the
  // frame-too-large error as soon as the prefix is known to exceed MAX_FRAME_LENGTH, and with
  // that same error on every later call.
  vt::expected<std::size_t, ResultPipeError> feed(std::span<const std::byte> input);

  bool complete() const noexcept;
  // Bytes taken so far, prefix included.
  std::size_t received() const noexcept;

  // The outcome of a complete frame; before that, what end of file at this point means (no
  // frame, or a truncated one); after a failed feed, that failure.
  vt::expected<Outcome, ResultPipeError> finish() const;

 private:
  std::array<std::byte, FRAME_PREFIX_SIZE> prefix_{};
  std::size_t prefix_received_ = 0;
  std::optional<std::uint32_t> length_;
  std::vector<std::byte> message_;
  std::optional<ResultPipeError> failed_;
};

// Reads exactly one frame from `handle` (never a byte beyond it) and decodes it. Interrupted
// reads are repeated; a writer that closed its end is end of file.
vt::expected<Outcome, ResultPipeError> read_frame(vt::os::NativeHandle handle);

}  // namespace vt::platform
