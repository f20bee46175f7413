/*
 * Turns one finished HTTP/2 stream of a unary gRPC call into the reply or a Status, and supplies
 * the framing helpers used in both directions. interpret_reply checks limits broken locally first,
 * then reads grpc-status from the trailers or, for a trailers-only answer, the headers. Without
 * grpc-status, a lost connection, a reset or the HTTP status chooses the code. With an OK status
 * it unpacks the length-prefixed body, decompressing when the flag says so, and demands exactly
 * one message.
 */
#include "grpc/grpc_wire.h"

#include <fmt/format.h>

#include <charconv>

#include "base/percent_decoding.h"
#include "base/utf8.h"
#include "grpc/message_compression.h"

namespace vt::platform {
namespace {

// Returns the last entry with that name, so a repeated header is read by its final value; null
// when absent.
const std::string* find(const Metadata& metadata, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [key, value] : metadata) {
    if (key == name)
      found = &value;
  }
  return found;
}

// not_offered leaves the switch and gets the generic text below, as would any value not listed.
Status decompress_failure(DecompressError error, std::string_view encoding) {
  switch (error) {
    case DecompressError::too_large:
      return Status(StatusCode::resource_exhausted,
                    oversized_message_text(MAX_RESPONSE_MESSAGE_BYTES));
    case DecompressError::undecodable:
      return Status(StatusCode::internal,
                    fmt::format("{} response message could not be decompressed", encoding));
    case DecompressError::not_offered:
      break;
  }
  return Status(StatusCode::internal, "compressed response message without an agreed encoding");
}

}  // namespace

std::string frame_message(std::string_view body) {
  std::string out;
  out.reserve(body.size() + 5);
  const auto size = static_cast<std::uint32_t>(body.size());
  // Flag byte 0 marks the message uncompressed and the length follows big-endian, so a 300-byte
  // body gets the prefix 00 00 00 01 2C.
  out.push_back('\0');
  out.push_back(static_cast<char>(size >> 24));
  out.push_back(static_cast<char>(size >> 16));
  out.push_back(static_cast<char>(size >> 8));
  out.push_back(static_cast<char>(size));
  out.append(body);
  return out;
}

std::uint32_t declared_message_length(std::string_view prefix) {
  // Reads bytes 1 to 4, skipping the flag byte; nothing here checks the length, so callers must
  // pass at least five bytes.
  return (std::uint32_t{static_cast<unsigned char>(prefix[1])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(prefix[2])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(prefix[3])} << 8) |
         std::uint32_t{static_cast<unsigned char>(prefix[4])};
}

std::string oversized_message_text(std::size_t limit) {
  return fmt::format("response message larger than {} bytes", limit);
}

std::string decode_grpc_message(std::string_view value) {
  std::string raw;
  raw.reserve(value.size());
  // Percent escapes are decoded first, then invalid UTF-8 in the result is repaired.
  vt::append_percent_decoded(raw, value);
  return vt::utf8::repaired(raw);
}

// Any status not listed, 200 and 0 included, maps to unknown.
StatusCode status_from_http(int http_status) {
  switch (http_status) {
    case 400:
      return StatusCode::internal;
    case 401:
      return StatusCode::unauthenticated;
    case 403:
      return StatusCode::permission_denied;
    case 404:
      return StatusCode::unimplemented;
    case 429:
    case 502:
    case 503:
    case 504:
      return StatusCode::unavailable;
    default:
      return StatusCode::unknown;
  }
}

// Any code not listed, NO_ERROR (0) included, maps to internal.
StatusCode status_from_reset(std::uint32_t h2_error_code) {
  switch (h2_error_code) {
    case 0x7:  // REFUSED_STREAM: nothing was processed, the daemon would not take the call
      return StatusCode::unavailable;
    case 0x8:  // CANCEL
      return StatusCode::cancelled;
    case 0xb:  // ENHANCE_YOUR_CALM
      return StatusCode::resource_exhausted;
    case 0xc:  // INADEQUATE_SECURITY
      return StatusCode::permission_denied;
    default:
      return StatusCode::internal;
  }
}

vt::expected<UnaryReply, Status> interpret_reply(RawReply reply) {
  // Limits this side enforced take precedence over anything the daemon sent.
  if (reply.oversized) {
    return vt::unexpected(Status(StatusCode::resource_exhausted, *reply.oversized));
  }
  if (reply.unreadable) {
    return vt::unexpected(Status(StatusCode::internal,
                                 "the daemon's answer could not be read: " + *reply.unreadable));
  }
  // Once a trailing block arrived the status must come from it; otherwise the answer is
  // trailers-only and the headers carry it.
  const Metadata& status_block = reply.trailers_seen ? reply.trailers : reply.headers;
  const std::string* grpc_status = find(status_block, "grpc-status");
  if (!grpc_status) {
    if (reply.lost_connection) {
      return vt::unexpected(Status(StatusCode::unavailable, "connection to the daemon was lost",
                                   *reply.lost_connection));
    }
    if (reply.reset_code != 0) {
      return vt::unexpected(
          Status(status_from_reset(reply.reset_code),
                 fmt::format("stream reset by the daemon with error code {}", reply.reset_code)));
    }
    // Reached only with reset_code 0, which status_from_reset turns into internal.
    if (reply.reset_by_daemon && reply.http_status == 0) {
      // RST_STREAM with NO_ERROR, before any response headers.
      return vt::unexpected(Status(status_from_reset(reply.reset_code),
                                   "the daemon reset the call before answering"));
    }
    // A stream with no response headers (http_status 0) and no reset also lands here, reported as
    // HTTP status 0 with code unknown.
    if (reply.http_status != 200) {
      return vt::unexpected(
          Status(status_from_http(reply.http_status),
                 fmt::format("daemon answered with HTTP status {}", reply.http_status)));
    }
    return vt::unexpected(Status(StatusCode::unknown, "response carried no grpc-status"));
  }

  long long number = -1;
  const char* begin = grpc_status->data();
  const char* end = begin + grpc_status->size();
  // The whole value must be an integer: "14x" or an empty value gives unknown, whatever its
  // leading digits.
  const auto parsed = std::from_chars(begin, end, number);
  const StatusCode code = (parsed.ec == std::errc() && parsed.ptr == end)
                              ? status_code_from_number(number)
                              : StatusCode::unknown;
  if (code != StatusCode::ok) {
    const std::string* text = find(status_block, "grpc-message");
    // A missing grpc-message gives an empty text.
    return vt::unexpected(Status(code, text ? decode_grpc_message(*text) : std::string()));
  }

  std::string_view body = reply.body;
  std::optional<std::string> message;
  while (!body.empty()) {
    if (body.size() < 5) {
      return vt::unexpected(Status(StatusCode::internal, "incomplete response message"));
    }
    const auto flag = static_cast<unsigned char>(body[0]);
    const std::uint32_t size = declared_message_length(body);
    // The check above leaves at least 5 bytes, so the subtraction cannot wrap, and a size near
    // 2^32 is not added to anything.
    if (body.size() - 5 < size) {
      return vt::unexpected(Status(StatusCode::internal, "incomplete response message"));
    }
    // Checked only after the frame is complete, so a truncated second frame reports incomplete
    // while a whole one reports more than one message.
    if (message) {
      return vt::unexpected(Status(StatusCode::internal, "more than one response message"));
    }
    const std::string_view payload = body.substr(5, size);
    if (flag == 0) {
      message.emplace(payload);
    } else {
      // Compressed: by the encoding the daemon named, one of those we offered.
      const std::string* named = flag == 1 ? find(reply.headers, "grpc-encoding") : nullptr;
      const std::string_view encoding = named ? std::string_view(*named) : std::string_view();
      auto decompressed = decompress_message(encoding, payload, MAX_RESPONSE_MESSAGE_BYTES);
      if (!decompressed)
        return vt::unexpected(decompress_failure(decompressed.error(), encoding));
      message.emplace(std::move(*decompressed));
    }
    // Moves past prefix and payload; the loop then ends or meets the next frame.
    body.remove_prefix(5 + static_cast<std::size_t>(size));
  }
  // An OK status with an empty body ends here.
  if (!message)
    return vt::unexpected(Status(StatusCode::internal, "Missing response message."));

  UnaryReply out;
  out.message = std::move(*message);
  // Headers come first, then trailers, each in arrival order.
  out.metadata = std::move(reply.headers);
  for (auto& entry : reply.trailers)
    out.metadata.push_back(std::move(entry));
  return out;
}

}  // namespace vt::platform
