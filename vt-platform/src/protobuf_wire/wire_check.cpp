/*
 * Checks protocol-buffers wire bytes against a tree of message rules and, on the first problem,
 * returns a text saying what and where, instead of a bare yes or no. check_wire builds a Walker
 * for the policy and walks the top message. message reads keys in a loop and hands each to field,
 * which sends fields not in the rule to skip and known ones to known_field. known_field checks
 * strings as UTF-8 and recurses into nested messages on a sub-cursor. Each failing level adds its
 * known field to the fault's path on the way out.
 */
#include "protobuf_wire/wire_check.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "protobuf_wire/cursor.h"
#include "protobuf_wire/fault.h"
#include "protobuf_wire/fault_text.h"

namespace vt::protobuf_wire {
namespace {

// A 64-bit value takes at most ten groups of seven bits.
constexpr std::size_t VARINT_BYTES = 10;
// libprotobuf reads keys and lengths as 32-bit varints.
constexpr std::size_t VARINT32_BYTES = 5;

// Reading limits under one policy: how many bytes a key or length varint may take, whether keys
// over 32 bits are refused, and whether a wire-type mismatch on a known field is a fault.
struct Reading {
  std::size_t key_bytes;
  bool wide_keys_refused;  // else cut to 32 bits
  std::size_t length_bytes;
  bool wire_types_enforced;  // else a known field of another wire type is skipped as unknown
};

constexpr Reading STRICT_READING{.key_bytes = VARINT_BYTES,
                                 .wide_keys_refused = true,
                                 .length_bytes = VARINT_BYTES,
                                 .wire_types_enforced = true};
constexpr Reading LENIENT_READING{.key_bytes = VARINT32_BYTES,
                                  .wide_keys_refused = false,
                                  .length_bytes = VARINT32_BYTES,
                                  .wire_types_enforced = false};

// Returns a reference to one of the two constexpr tables; anything but Policy::strict reads
// leniently.
constexpr const Reading& reading_of(Policy policy) {
  return policy == Policy::strict ? STRICT_READING : LENIENT_READING;
}

// One decoded key: offset is where its varint starts, number is key >> 3 and wire_type is key & 7.
struct Key {
  std::size_t offset;
  std::uint32_t number;
  std::uint32_t wire_type;
};

using Walked = vt::expected<void, Fault>;

vt::unexpected<Fault> fail(Fault fault) {
  return vt::unexpected(std::move(fault));
}

vt::unexpected<Fault> fail(Fault::Kind kind, std::size_t offset, std::uint32_t field_number = 0) {
  return fail({.kind = kind, .offset = offset, .field_number = field_number});
}

// Maps the cursor's varint fault onto the caller's kinds; any fault other than truncated counts as
// overlong.
Fault::Kind kind_of(VarintFault fault, Fault::Kind truncated, Fault::Kind overlong) {
  return fault == VarintFault::truncated ? truncated : overlong;
}

// Linear search by field number; with duplicate numbers in a rule the first one wins, and nullptr
// means unknown.
const FieldRule* find_field(const MessageRule& rule, std::uint32_t number) {
  const auto found = std::ranges::find(rule.fields, number, &FieldRule::number);
  return found == rule.fields.end() ? nullptr : &*found;
}

// Holds no state but the reading table, so one Walker could serve any number of walks; the Cursor
// passed by reference is what advances through the bytes.
class Walker {
 public:
  explicit Walker(Policy policy) : reading_(reading_of(policy)) {}

  // Takes the cursor by value, so a nested body is walked on its own copy; the first fault ends
  // the walk.
  Walked message(Cursor in, const MessageRule& rule, int depth) const {
    while (!in.at_end()) {
      const auto key = read_key(in);
      if (!key)
        return fail(key.error());
      if (auto walked = field(in, *key, rule, depth); !walked)
        return walked;
    }
    return {};
  }

 private:
  vt::expected<Key, Fault> read_key(Cursor& in) const {
    const std::size_t at = in.offset();
    const auto raw = in.varint(reading_.key_bytes);
    if (!raw) {
      return fail(kind_of(raw.error(), Fault::Kind::key_truncated, Fault::Kind::key_overlong), at);
    }
    // Lenient reading keeps the low 32 bits: raw 0x1'0000'0008 becomes 8, field 1 with wire type
    // 0. Strict keeps the full value, so the same raw value fails below as key_invalid.
    const std::uint64_t key = reading_.wide_keys_refused ? *raw : (*raw & 0xFFFF'FFFF);
    const Key read{at, static_cast<std::uint32_t>(key >> 3), static_cast<std::uint32_t>(key & 7)};
    // Field number 0 and wire types above fixed32 have no meaning on the wire.
    if (key > 0xFFFF'FFFF || read.number == 0 || read.wire_type > WIRE_FIXED32) {
      return fail({.kind = Fault::Kind::key_invalid,
                   .offset = at,
                   .key = key,
                   .field_number = read.number,
                   .wire_type = read.wire_type});
    }
    return read;
  }

  Walked field(Cursor& in, const Key& key, const MessageRule& rule, int depth) const {
    const FieldRule* known = find_field(rule, key.number);
    // Unknown fields are always skipped; under lenient reading a known field with the wrong wire
    // type is skipped too, while strict reading sends it on to known_field, which refuses it.
    if (known == nullptr ||
        (key.wire_type != wire_type_of(known->kind) && !reading_.wire_types_enforced)) {
      return skip(in, key, depth);
    }
    auto walked = known_field(in, key, *known, depth);
    // Strict texts name the known fields a fault lies in, outermost first.
    if (!walked) {
      // Each enclosing level prepends its own field, so the finished path runs outermost first.
      auto& path = walked.error().path;
      path.insert(path.begin(), FieldAt{&rule, known});
    }
    return walked;
  }

  Walked known_field(Cursor& in, const Key& key, const FieldRule& field, int depth) const {
    if (key.wire_type != wire_type_of(field.kind)) {
      return fail({.kind = Fault::Kind::wrong_wire_type,
                   .offset = key.offset,
                   .field_number = key.number,
                   .wire_type = key.wire_type});
    }
    if (key.wire_type == WIRE_VARINT)
      return varint(in, key);
    // The offset of the length prefix, reported for a UTF-8 fault in the body.
    const std::size_t at = in.offset();
    const auto body = length_delimited(in, key);
    if (!body)
      return fail(body.error());
    if (field.kind == FieldKind::string) {
      if (!vt::utf8::is_valid(body->text()))
        return fail(Fault::Kind::invalid_utf8, at, key.number);
      return {};
    }
    // depth starts at 0 for the top message, and groups count toward it as well.
    if (depth >= MAX_DEPTH)
      return too_deep(key);
    // Only the body's cursor goes down; the outer cursor is already past the body.
    return message(*body, *field.nested, depth + 1);
  }

  Walked skip(Cursor& in, const Key& key, int depth) const {
    switch (key.wire_type) {
      case WIRE_VARINT:
        return varint(in, key);
      case WIRE_FIXED64:
        return fixed(in, key, 8);
      case WIRE_FIXED32:
        return fixed(in, key, 4);
      case WIRE_LEN:
        if (const auto body = length_delimited(in, key); !body)
          return fail(body.error());
        return {};
      case WIRE_START_GROUP:
        return group(in, key, depth);
      // read_key refuses wire types above fixed32, so only an end-group key gets here.
      default:  // an end-group tag, with no group of its number open here
        return fail(Fault::Kind::unexpected_end_group, key.offset, key.number);
    }
  }

  // Nothing inside a group is known: libprotobuf keeps a group as unknown bytes.
  Walked group(Cursor& in, const Key& start, int depth) const {
    if (depth >= MAX_DEPTH)
      return too_deep(start);
    while (!in.at_end()) {
      const auto key = read_key(in);
      if (!key)
        return fail(key.error());
      // An end-group key must close the group it started; one with another number is a fault.
      if (key->wire_type == WIRE_END_GROUP) {
        if (key->number == start.number)
          return {};
        return fail(Fault::Kind::unexpected_end_group, key->offset, key->number);
      }
      if (auto walked = skip(in, *key, depth + 1); !walked)
        return walked;
    }
    // The bytes ran out before the matching end-group key.
    return fail(Fault::Kind::unterminated_group, start.offset, start.number);
  }

  // The value is read and dropped; values may take the full ten bytes under either policy.
  static Walked varint(Cursor& in, const Key& key) {
    const std::size_t at = in.offset();
    if (const auto value = in.varint(VARINT_BYTES); !value) {
      return fail(
          kind_of(value.error(), Fault::Kind::varint_truncated, Fault::Kind::varint_overlong), at,
          key.number);
    }
    return {};
  }

  static Walked fixed(Cursor& in, const Key& key, std::size_t size) {
    if (in.left() < size) {
      return fail({.kind = Fault::Kind::fixed_truncated,
                   .offset = in.offset(),
                   .field_number = key.number,
                   .size = size});
    }
    in.take(size);
    return {};
  }

  vt::expected<Cursor, Fault> length_delimited(Cursor& in, const Key& key) const {
    const std::size_t at = in.offset();
    const auto length = in.varint(reading_.length_bytes);
    if (!length) {
      return fail(
          kind_of(length.error(), Fault::Kind::length_truncated, Fault::Kind::length_overlong), at,
          key.number);
    }
    // Compared to the bytes left before taking, so take never runs past the end and the length
    // then fits std::size_t.
    if (*length > in.left()) {
      return fail({.kind = Fault::Kind::length_past_end,
                   .offset = at,
                   .field_number = key.number,
                   .size = *length,
                   .bytes_left = in.left()});
    }
    return in.take(static_cast<std::size_t>(*length));
  }

  static Walked too_deep(const Key& key) {
    return fail({.kind = Fault::Kind::too_deep,
                 .offset = key.offset,
                 .field_number = key.number,
                 .wire_type = key.wire_type});
  }

  Reading reading_;
};

}  // namespace

// Each call uses a fresh Walker starting at depth 0, and describe turns a fault into text in the
// style of the same policy.
vt::expected<void, std::string> check_wire(std::span<const std::byte> bytes,
                                           const MessageRule& rule, Policy policy) {
  if (auto walked = Walker(policy).message(Cursor(bytes), rule, 0); !walked)
    return vt::unexpected(describe(walked.error(), policy));
  return {};
}

}  // namespace vt::protobuf_wire
