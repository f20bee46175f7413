// Compressed gRPC messages: the encodings a daemon call offers and how an answer in one of them is
// decompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace vt::platform {

// The "grpc-accept-encoding" of every request, as standard gRPC clients offer it: a daemon that
// compresses its answers picks one of these.
inline constexpr std::string_view ACCEPTED_MESSAGE_ENCODINGS = "identity,deflate,gzip";

enum class DecompressError : std::uint8_t {
  not_offered,  // an encoding we do not offer, or none
  too_large,    // more than the limit
  undecodable,  // not one whole stream of its encoding
};

// The body of a message whose prefix marks it compressed, decompressed by `encoding` (the
// answer's "grpc-encoding"): "gzip" (RFC 1952) or "deflate" (the zlib format, RFC 1950), as gRPC
// names them. Never makes more than `limit` + 1 bytes: a longer message is refused without being
// inflated any further.
vt::expected<std::string, DecompressError> decompress_message(std::string_view encoding,
                                                              std::string_view body,
                                                              std::size_t limit);

}  // namespace vt::platform
