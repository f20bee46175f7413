// Why a wire walk stopped, as facts for each policy to put in its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protobuf_wire/rules.h"

namespace vt::protobuf_wire {

struct FieldAt {
  const MessageRule* message;
  const FieldRule* field;
};

struct Fault {
  enum class Kind {
    key_truncated,
    key_overlong,
    key_invalid,  // past 32 bits, field number 0, or wire type 6 or 7
    varint_truncated,
    varint_overlong,
    length_truncated,
    length_overlong,
    length_past_end,
    fixed_truncated,
    wrong_wire_type,
    invalid_utf8,
    unexpected_end_group,
    unterminated_group,
    too_deep,
  };

  Kind kind;
  // Of the key, or of the value for value faults; counted from the first byte of the whole
  // input, inside nested messages too.
  std::size_t offset = 0;
  std::uint64_t key = 0;  // key_invalid: as read
  std::uint32_t field_number = 0;
  std::uint32_t wire_type = 0;
  std::uint64_t size = 0;      // the declared length, or the size of a fixed value
  std::size_t bytes_left = 0;  // length_past_end
  // The known fields the fault lies in, outermost first. Ends with the faulty field itself for
  // wrong_wire_type and invalid_utf8.
  std::vector<FieldAt> path;
};

}  // namespace vt::protobuf_wire
