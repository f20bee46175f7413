/*
 * Converts an Outcome to and from the length-prefixed result frame. fit_to_frame shrinks an
 * outcome so its encoding stays within MAX_FRAME_LENGTH. encode_frame builds the AuthResult
 * message and writes its 4-byte little-endian size ahead of it. decode_message turns the message
 * bytes back into an Outcome in two passes: check_wire walks the bytes against AUTH_RESULT to name
 * any fault, then the generated parser reads the members. Passing an outcome through fit_to_frame
 * before encode_frame keeps the frame readable; encode_frame itself rejects only sizes past int
 * range.
 */
#include "result_frame/frame_codec.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/shown_text.h"
#include "protobuf_wire/wire_check.h"
#include "result_frame/auth_result.pb.h"

namespace vt::platform {
namespace {

using protobuf_wire::FieldKind;
using protobuf_wire::FieldRule;

// The rules check_wire applies: fields 1 and 3 as strings (their UTF-8 is checked and named in
// faults), field 2 as a boolean, any other number skipped as unknown. They must judge like the
// generated AuthResult, which the AgreesWithTheGeneratedParser test checks.
constexpr std::array AUTH_RESULT_FIELDS{
    FieldRule{1, "username", FieldKind::string},
    FieldRule{2, "cancelled", FieldKind::boolean},
    FieldRule{3, "error", FieldKind::string},
};
constexpr protobuf_wire::MessageRule AUTH_RESULT{"AuthResult", AUTH_RESULT_FIELDS};

// Sets exactly one member per kind; a cancelled outcome's text is not used.
AuthResult to_message(const Outcome& outcome) {
  AuthResult message;
  switch (outcome.kind()) {
    case Outcome::Kind::username:
      message.set_username(outcome.text());
      break;
    case Outcome::Kind::cancelled:
      message.set_cancelled(true);
      break;
    case Outcome::Kind::error:
      message.set_error(outcome.text());
      break;
  }
  return message;
}

}  // namespace

// A cancelled outcome has no text and passes unchanged. A user name is only measured, never
// escaped. An error text is rebuilt by shown() only when it is too long or holds something to
// escape. For example, MAX_OUTCOME_TEXT + 1 bytes of 'x' become MAX_OUTCOME_TEXT - 3 'x' plus the
// 3-byte "…", exactly MAX_OUTCOME_TEXT bytes.
Outcome fit_to_frame(Outcome outcome) {
  const std::string& text = outcome.text();
  switch (outcome.kind()) {
    case Outcome::Kind::username:
      if (text.size() > MAX_OUTCOME_TEXT)
        return Outcome::error(std::string(USER_NAME_TOO_LONG_TEXT));
      return outcome;
    case Outcome::Kind::error:
      if (text.size() > MAX_OUTCOME_TEXT || vt::shown_text::needs_escaping(text))
        return Outcome::error(vt::shown_text::shown(text, MAX_OUTCOME_TEXT));
      return outcome;
    case Outcome::Kind::cancelled:
      break;
  }
  return outcome;
}

std::vector<std::byte> encode_frame(const Outcome& outcome) {
  const AuthResult message = to_message(outcome);
  // A member of a one-of has explicit presence, so the library writes it even when empty.
  const std::size_t length = message.ByteSizeLong();
  // ByteSizeLong also caches the size that SerializeWithCachedSizesToArray relies on, so it must
  // run before serializing; that cached size is an int, hence this bound.
  if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    std::fputs("result frame: outcome text too large to encode\n", stderr);
    std::abort();
  }
  std::vector<std::byte> frame(FRAME_PREFIX_SIZE + length);
  // Little-endian, lowest byte first: a 25-byte message gives 19 00 00 00. The int bound above
  // guarantees the size fits the 4 bytes.
  for (std::size_t i = 0; i < FRAME_PREFIX_SIZE; ++i) {
    frame[i] = static_cast<std::byte>((length >> (8 * i)) & 0xFF);
  }
  // Serializes straight into the buffer after the prefix, which was sized to hold exactly the
  // prefix and the message.
  message.SerializeWithCachedSizesToArray(
      reinterpret_cast<std::uint8_t*>(frame.data() + FRAME_PREFIX_SIZE));
  return frame;
}

// A fault found by the walk becomes a decoding error carrying the walk's text. A parser failure
// after a clean walk gets a fixed text. An empty message, or one holding only unknown fields,
// parses but sets no member and so yields no_outcome. When several members appear, the one-of
// keeps the last one read.
vt::expected<Outcome, ResultPipeError> decode_message(std::span<const std::byte> message) {
  // The walk names the fault; the library stays the judge of what the message holds.
  if (auto checked =
          protobuf_wire::check_wire(message, AUTH_RESULT, protobuf_wire::Policy::lenient);
      !checked) {
    return vt::unexpected(ResultPipeError::decoding(std::move(checked).error()));
  }
  AuthResult parsed;
  // Coming from FrameReader, the size is at most MAX_FRAME_LENGTH, well inside int.
  if (!parsed.ParseFromArray(message.data(), static_cast<int>(message.size()))) {
    return vt::unexpected(ResultPipeError::decoding("invalid AuthResult message"));
  }
  switch (parsed.outcome_case()) {
    case AuthResult::kUsername:
      return Outcome::username(std::move(*parsed.mutable_username()));
    case AuthResult::kCancelled:
      // The host only ever writes true; a false still names the cancelled member.
      return Outcome::cancelled();
    case AuthResult::kError:
      return Outcome::error(std::move(*parsed.mutable_error()));
    case AuthResult::OUTCOME_NOT_SET:
      break;
  }
  return vt::unexpected(ResultPipeError::no_outcome());
}

}  // namespace vt::platform
