/*
 * Words a wire-walk fault in one of two styles, chosen by policy. The strict style prefixes each
 * message.field pair on the fault's path and then adds a short reason in libprotobuf-like
 * phrasing. The lenient style names field numbers and byte offsets instead. Both read only the
 * facts recorded in the Fault, and a kind the switch does not list falls back to a generic text.
 */
#include "protobuf_wire/fault_text.h"

#include <fmt/format.h>

namespace vt::protobuf_wire {
namespace {

using enum Fault::Kind;

std::string strict_reason(const Fault& fault) {
  switch (fault.kind) {
    case key_truncated:
    case key_overlong:
    case varint_truncated:
    case varint_overlong:
    case length_truncated:
    case length_overlong:
      // Every varint fault, whether in a key, a value or a length, shares one strict wording.
      return "invalid varint";
    case key_invalid:
      // A key past 32 bits is reported first: key 0x100000010 gives "invalid key value:
      // 4294967312" whatever its field number.
      if (fault.key > 0xFFFF'FFFF)
        return fmt::format("invalid key value: {}", fault.key);
      // Wire types 6 and 7 come next; otherwise the only invalid key left is field number 0, even
      // with wire type 4 as in key 0x04.
      if (fault.wire_type > WIRE_FIXED32)
        return fmt::format("invalid wire type value: {}", fault.wire_type);
      return "invalid field number: 0";
    case length_past_end:
    case fixed_truncated:
      return "buffer underflow";
    case wrong_wire_type:
      // Relies on the path ending with the faulty field, whose declared kind gives the expected
      // wire type.
      return fmt::format("invalid wire type: {} (expected {})", fault.wire_type,
                         wire_type_of(fault.path.back().field->kind));
    case invalid_utf8:
      return "invalid string value: data is not UTF-8 encoded";
    case unexpected_end_group:
      return "unexpected end group tag";
    case unterminated_group:
      return "unterminated group";
    case too_deep:
      return "recursion limit reached";
  }
  return "invalid message";
}

// "TokenAuthResponse.token: Token.exp: Timestamp.seconds: invalid wire type: 2 (expected 0)"
std::string strict_text(const Fault& fault) {
  std::string text;
  // Each path element adds "Message.field: ", outermost first, so a nested fault reads from the
  // top message down.
  for (const auto& [message, field] : fault.path)
    text += fmt::format("{}.{}: ", message->name, field->name);
  return text + strict_reason(fault);
}

// In the order libprotobuf looks at a key.
std::string invalid_key_text(const Fault& fault) {
  const std::size_t at = fault.offset;
  // Zero is checked before the wire type: key 0x04 is field 0 with the end-group type and reads as
  // an end-group tag, while key 0x00 reads as a zero tag.
  if (fault.key == 0)
    return fmt::format("zero tag at offset {}", at);
  if (fault.wire_type == WIRE_END_GROUP) {
    return fmt::format("unexpected end-group tag of field {} at offset {}", fault.field_number, at);
  }
  // Reached by field 0 with wire type 6 or 7, as with key 0x06; any later case has a nonzero field
  // carrying type 6 or 7.
  if (fault.field_number == 0)
    return fmt::format("field number 0 at offset {}", at);
  return fmt::format("invalid wire type {} of field {} at offset {}", fault.wire_type,
                     fault.field_number, at);
}

// "truncated varint of field 2 at offset 1"
std::string offset_text(const Fault& fault) {
  const std::uint32_t number = fault.field_number;
  const std::size_t at = fault.offset;
  switch (fault.kind) {
    case key_truncated:
      return fmt::format("truncated tag at offset {}", at);
    case key_overlong:
      return fmt::format("overlong tag at offset {}", at);
    case key_invalid:
      return invalid_key_text(fault);
    case varint_truncated:
      return fmt::format("truncated varint of field {} at offset {}", number, at);
    case varint_overlong:
      return fmt::format("overlong varint of field {} at offset {}", number, at);
    case length_truncated:
      return fmt::format("truncated length of field {} at offset {}", number, at);
    case length_overlong:
      return fmt::format("overlong length of field {} at offset {}", number, at);
    case length_past_end:
      return fmt::format("length {} of field {} at offset {} exceeds the {} bytes left", fault.size,
                         number, at, fault.bytes_left);
    case fixed_truncated:
      return fmt::format("truncated {}-byte value of field {} at offset {}", fault.size, number,
                         at);
    case wrong_wire_type:
      return fmt::format("wire type {} of field {} at offset {} where {} was expected",
                         fault.wire_type, number, at, wire_type_of(fault.path.back().field->kind));
    case invalid_utf8:
      return fmt::format("invalid UTF-8 in field {} at offset {}", fault.path.back().field->name,
                         at);
    case unexpected_end_group:
      return fmt::format("unexpected end-group tag of field {} at offset {}", number, at);
    case unterminated_group:
      return fmt::format("group of field {} is not terminated", number);
    case too_deep:
      // wire_type tells which nesting ran too deep: a start-group key means groups, and anything
      // else means messages.
      return fmt::format("{} nested deeper than {} at offset {}",
                         fault.wire_type == WIRE_START_GROUP ? "groups" : "messages", MAX_DEPTH,
                         at);
  }
  // Reached only for a kind value the switch does not list.
  return fmt::format("invalid message at offset {}", at);
}

}  // namespace

std::string describe(const Fault& fault, Policy policy) {
  return policy == Policy::strict ? strict_text(fault) : offset_text(fault);
}

}  // namespace vt::protobuf_wire
