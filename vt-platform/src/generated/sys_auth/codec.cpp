/*
 * Strict decoding for the four sys_auth messages. Each message has a constexpr table of field
 * number, name and kind, and message fields point to their sub-message's table. decode_with first
 * runs check_wire in strict mode against the table. Only if that passes does libprotobuf's
 * ParseFromArray fill the message. The detail::decode_into overloads choose the table for each
 * type, and encode_message leaves encoding to libprotobuf.
 */
#include "generated/sys_auth/codec.h"

#include <array>
#include <limits>

#include "protobuf_wire/wire_check.h"

namespace vt::platform {
namespace {

using protobuf_wire::FieldKind;
using protobuf_wire::FieldRule;
using protobuf_wire::MessageRule;

// nanos is checked as int32; codec_test shows that a wider varint keeps its low 32 bits.
constexpr std::array TIMESTAMP_FIELDS{
    FieldRule{1, "seconds", FieldKind::int64},
    FieldRule{2, "nanos", FieldKind::int32},
};
constexpr MessageRule TIMESTAMP{"Timestamp", TIMESTAMP_FIELDS};

// The message fields point to TIMESTAMP, so the check descends into their bodies. That is why
// errors read "Token.exp: Timestamp.seconds: …".
constexpr std::array TOKEN_FIELDS{
    FieldRule{1, "preferred_username", FieldKind::string},
    FieldRule{2, "iss", FieldKind::string},
    FieldRule{3, "sub", FieldKind::string},
    FieldRule{4, "aud", FieldKind::string},
    FieldRule{5, "exp", FieldKind::message, &TIMESTAMP},
    FieldRule{6, "nbf", FieldKind::message, &TIMESTAMP},
    FieldRule{7, "iat", FieldKind::message, &TIMESTAMP},
    FieldRule{8, "jti", FieldKind::string},
};
constexpr MessageRule TOKEN{"Token", TOKEN_FIELDS};

// The rule's first member names the message in error paths, as in "TokenAuthResponse.token:
// Token.aud: …".
constexpr std::array TOKEN_AUTH_RESPONSE_FIELDS{
    FieldRule{1, "successful", FieldKind::boolean},
    FieldRule{2, "token", FieldKind::message, &TOKEN},
    FieldRule{3, "session_id", FieldKind::string},
};
constexpr MessageRule TOKEN_AUTH_RESPONSE{"TokenAuthResponse", TOKEN_AUTH_RESPONSE_FIELDS};

constexpr std::array TOKEN_AUTH_REQUEST_FIELDS{
    FieldRule{1, "origin", FieldKind::string},
    FieldRule{2, "token", FieldKind::string},
};
constexpr MessageRule TOKEN_AUTH_REQUEST{"TokenAuthRequest", TOKEN_AUTH_REQUEST_FIELDS};

constexpr std::array INTERACTIVE_RESPONSE_FIELDS{
    FieldRule{1, "url", FieldKind::string},
    FieldRule{2, "header_token", FieldKind::string},
};
constexpr MessageRule INTERACTIVE_RESPONSE{"InteractiveAuthAsyncResponse",
                                           INTERACTIVE_RESPONSE_FIELDS};

constexpr std::array INTERACTIVE_REQUEST_FIELDS{
    FieldRule{1, "login_hint", FieldKind::string},
};
constexpr MessageRule INTERACTIVE_REQUEST{"InteractiveAuthAsyncRequest",
                                          INTERACTIVE_REQUEST_FIELDS};

vt::expected<void, DecodeError> decode_with(std::span<const std::uint8_t> bytes,
                                            const MessageRule& rule,
                                            google::protobuf::MessageLite& out) {
  // The strict check runs first, so ParseFromArray never sees input it would have accepted
  // leniently.
  if (auto checked =
          protobuf_wire::check_wire(std::as_bytes(bytes), rule, protobuf_wire::Policy::strict);
      !checked) {
    // The checker's error text becomes the description, and message() adds the common prefix.
    return vt::unexpected(DecodeError{std::move(checked).error()});
  }
  // ParseFromArray takes an int size, so a longer span is refused before the cast could wrap it.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    // The lenient parser rarely fails once the check has passed; if it does, no detail is given.
    return vt::unexpected(DecodeError{"malformed message"});
  }
  return {};
}

}  // namespace

// Every failure, from the check or the parse, shares this prefix.
std::string DecodeError::message() const {
  return "failed to decode Protobuf message: " + description;
}

std::string encode_message(const google::protobuf::MessageLite& message) {
  std::string out;
  message.SerializeToString(&out);
  return out;
}

namespace detail {

// decode_message reaches these overloads only for the four types marked in IsSysAuthMessage.
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::InteractiveAuthAsyncRequest& out) {
  return decode_with(bytes, INTERACTIVE_REQUEST, out);
}
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::InteractiveAuthAsyncResponse& out) {
  return decode_with(bytes, INTERACTIVE_RESPONSE, out);
}
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::TokenAuthRequest& out) {
  return decode_with(bytes, TOKEN_AUTH_REQUEST, out);
}
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::TokenAuthResponse& out) {
  return decode_with(bytes, TOKEN_AUTH_RESPONSE, out);
}

}  // namespace detail
}  // namespace vt::platform
