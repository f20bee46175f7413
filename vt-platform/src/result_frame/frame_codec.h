// The result-pipe frame: N as 4 little-endian bytes, then N bytes of the protocol-buffers
// encoding of AuthResult. One frame per pipe, nothing after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "result_frame/outcome.h"
#include "result_frame/result_pipe_error.h"

namespace vt::platform {

inline constexpr std::size_t FRAME_PREFIX_SIZE = 4;

// The largest N a reader accepts. Real outcomes are a user name or a one-line error text, far
// below this; the bound keeps a corrupt prefix from making a reader allocate gigabytes.
inline constexpr std::uint32_t MAX_FRAME_LENGTH = 64 * 1024;

// The longest text one frame can carry within MAX_FRAME_LENGTH: key byte, 3-byte length, text.
inline constexpr std::size_t MAX_OUTCOME_TEXT = MAX_FRAME_LENGTH - 1 - 3;

inline constexpr std::string_view USER_NAME_TOO_LONG_TEXT =
    "user name too long for the result frame";

// `outcome` as it fits one frame a reader accepts and may show: an error text has its controls
// escaped like a log record's ("\x1b", "\u009b", "\u202e"; base/shown_text.h), since the
// credential provider may put it on the logon screen, and is cut to MAX_OUTCOME_TEXT bytes at a
// character or escape, ending in "…"; a user name past that becomes the error
// USER_NAME_TOO_LONG_TEXT. A user name is never changed: an altered name would name someone
// else.
Outcome fit_to_frame(Outcome outcome);

// The whole frame for `outcome`. The one member of `outcome` is always written, an empty text
// included (key byte and a zero length). Texts must be shorter than 2 GiB, which the encoder
// cannot represent; a longer one is a broken invariant and aborts.
std::vector<std::byte> encode_frame(const Outcome& outcome);

// The outcome carried by the N message bytes of a frame (the part after the prefix).
vt::expected<Outcome, ResultPipeError> decode_message(std::span<const std::byte> message);

}  // namespace vt::platform
