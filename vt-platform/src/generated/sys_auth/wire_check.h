// A strict pass over protocol-buffers wire bytes, run before libprotobuf parses them.
//
// libprotobuf (3.21, lite) treats a known field with the wrong wire type as an unknown field and
// reports no reason when a parse fails. This pass enforces the wire types of known fields, valid
// UTF-8 in string fields and well-formed keys, and says what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vt::platform {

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

// Returns the reason the bytes are not a valid encoding of `rule`, or nothing when they are.
std::optional<std::string> check_wire(std::span<const std::uint8_t> bytes, const MessageRule& rule);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace vt::platform
