// How strictly a wire walk reads, and how it words what it finds wrong.
#pragma once

namespace vt::protobuf_wire {

enum class Policy {
  // Keys and lengths may take ten bytes, keys must fit 32 bits, a known field must have its
  // declared wire type. Faults are named by the known fields they lie in:
  // "Token.aud: invalid wire type: 5 (expected 2)".
  strict,
  // Accepts and refuses exactly what libprotobuf (lite) does: keys and lengths take five bytes
  // at most and keys are cut to 32 bits; a known field of another wire type is skipped like an
  // unknown one. Faults name byte offsets: "truncated varint of field 2 at offset 1".
  lenient,
};

// libprotobuf's default recursion limit: messages and groups nest at most this deep. It also
// bounds our own stack on hostile input.
inline constexpr int MAX_DEPTH = 100;

}  // namespace vt::protobuf_wire
