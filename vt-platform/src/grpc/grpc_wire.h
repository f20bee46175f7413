// gRPC over HTTP/2: message framing, trailers and how a finished stream becomes a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "grpc/status.h"

namespace vt::platform {

// Response headers and trailers as received, pseudo-headers excluded.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// gRPC's default limit on a received message; a bigger answer is refused, not buffered.
inline constexpr std::size_t MAX_RESPONSE_MESSAGE_BYTES = 4 * 1024 * 1024;

// What one HTTP/2 stream of a unary call brought back, before interpretation.
struct RawReply {
  int http_status = 0;  // 0: no response headers
  Metadata headers;     // first header block (a trailers-only answer has only this)
  Metadata trailers;    // trailing header block
  bool trailers_seen = false;
  std::string body;              // DATA payload, still framed
  std::uint32_t reset_code = 0;  // HTTP/2 error code the stream closed with
  bool reset_by_daemon = false;  // the daemon sent RST_STREAM
  // Set when we cancelled the stream because the answer broke a size limit: which one.
  std::optional<std::string> oversized;
  // Set when we reset the stream (or ended the connection) because the answer broke HTTP/2: how.
  std::optional<std::string> unreadable;
  // Set when the connection failed before the stream closed: the failure's text.
  std::optional<std::string> lost_connection;
};

// A unary answer: the single message body and the metadata of both header blocks.
struct UnaryReply {
  std::string message;
  Metadata metadata;
};

// The 5-byte prefix (uncompressed flag, big-endian length) and the body.
std::string frame_message(std::string_view body);

// The length of the message a 5-byte prefix (at least 5 bytes) announces.
std::uint32_t declared_message_length(std::string_view prefix);

// Why an answer whose message is larger than `limit` bytes is refused.
std::string oversized_message_text(std::size_t limit);

// grpc-message values are percent-encoded; malformed escapes stay as they are, and bytes that
// are not UTF-8 become U+FFFD.
std::string decode_grpc_message(std::string_view value);

// Status for a response without grpc-status, from its HTTP status.
StatusCode status_from_http(int http_status);
// Status for a stream reset by the peer, from the HTTP/2 error code.
StatusCode status_from_reset(std::uint32_t h2_error_code);

// The call's outcome: exactly one message (decompressed by the answer's grpc-encoding when its
// prefix says so, at most MAX_RESPONSE_MESSAGE_BYTES either way) and an OK grpc-status, or the
// status.
vt::expected<UnaryReply, Status> interpret_reply(RawReply reply);

}  // namespace vt::platform
