// What a wire walk knows of a message: its known field numbers and what each one holds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vt::protobuf_wire {

inline constexpr std::uint32_t WIRE_VARINT = 0;
inline constexpr std::uint32_t WIRE_FIXED64 = 1;
inline constexpr std::uint32_t WIRE_LEN = 2;
inline constexpr std::uint32_t WIRE_START_GROUP = 3;
inline constexpr std::uint32_t WIRE_END_GROUP = 4;
inline constexpr std::uint32_t WIRE_FIXED32 = 5;

enum class FieldKind { string, boolean, int64, int32, message };

struct MessageRule;

struct FieldRule {
  std::uint32_t number;
  std::string_view name;
  FieldKind kind;
  const MessageRule* nested = nullptr;  // for FieldKind::message
};

struct MessageRule {
  std::string_view name;
  std::span<const FieldRule> fields;
};

constexpr std::uint32_t wire_type_of(FieldKind kind) {
  switch (kind) {
    case FieldKind::boolean:
    case FieldKind::int64:
    case FieldKind::int32:
      return WIRE_VARINT;
    case FieldKind::string:
    case FieldKind::message:
      break;
  }
  return WIRE_LEN;
}

}  // namespace vt::protobuf_wire
