// Encoding and strict decoding of the sys_auth messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/expected.h"
#include "generated/sys_auth/sys_auth.pb.h"

namespace vt::platform {

// Why a message body could not be decoded.
struct DecodeError {
  std::string description;

  // "failed to decode Protobuf message: " and the description.
  std::string message() const;
};

// The message's wire bytes: fields in ascending number order, proto3 defaults left out.
std::string encode_message(const google::protobuf::MessageLite& message);

namespace detail {
template <class M>
struct IsSysAuthMessage : std::false_type {};
template <>
struct IsSysAuthMessage<sys_auth::InteractiveAuthAsyncRequest> : std::true_type {};
template <>
struct IsSysAuthMessage<sys_auth::InteractiveAuthAsyncResponse> : std::true_type {};
template <>
struct IsSysAuthMessage<sys_auth::TokenAuthRequest> : std::true_type {};
template <>
struct IsSysAuthMessage<sys_auth::TokenAuthResponse> : std::true_type {};

vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::InteractiveAuthAsyncRequest& out);
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::InteractiveAuthAsyncResponse& out);
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::TokenAuthRequest& out);
vt::expected<void, DecodeError> decode_into(std::span<const std::uint8_t> bytes,
                                            sys_auth::TokenAuthResponse& out);
}  // namespace detail

// Decodes one of the four call messages, refusing everything libprotobuf would let through
// leniently (a known field with another wire type) and strings that are not UTF-8.
template <class M>
requires detail::IsSysAuthMessage<M>::value vt::expected<M, DecodeError> decode_message(
    std::span<const std::uint8_t> bytes) {
  M out;
  auto done = detail::decode_into(bytes, out);
  if (!done)
    return vt::unexpected(std::move(done).error());
  return out;
}

}  // namespace vt::platform
