/*
 * Walks protocol-buffers wire bytes against a table of MessageRule and FieldRule entries and
 * returns the first problem as text, or nothing when the bytes are well formed. check_wire starts
 * check_message at depth 0, which reads each key through a Reader cursor and looks the field
 * number up in the rule. Known fields go to check_known, which enforces the expected wire type,
 * UTF-8 for strings and a recursive check of nested messages on a fresh Reader over just their
 * bytes. Unknown fields are consumed by skip_value and skip_group without inspection. Messages and
 * groups share one depth counter bounded by MAX_DEPTH, and the first failure ends the walk.
 */
#include "generated/sys_auth/wire_check.h"

#include <fmt/format.h>

#include "os/text.h"

namespace vt::platform {
namespace {

// Deeper nesting than libprotobuf's default recursion limit is refused, which also bounds our own
// stack use on hostile input made of nested groups.
constexpr int MAX_DEPTH = 100;

// Wire types are the low three bits of a key; 6 and 7 are undefined and read_key refuses them.
constexpr std::uint32_t WIRE_VARINT = 0;
constexpr std::uint32_t WIRE_FIXED64 = 1;
constexpr std::uint32_t WIRE_LEN = 2;
constexpr std::uint32_t WIRE_START_GROUP = 3;
constexpr std::uint32_t WIRE_END_GROUP = 4;
constexpr std::uint32_t WIRE_FIXED32 = 5;

// Gives the only wire type accepted for a field kind: booleans and both integer widths are
// varints, strings and nested messages are length-delimited; the return after the switch covers
// values outside the listed cases.
std::uint32_t wire_type_of(FieldKind kind) {
  switch (kind) {
    case FieldKind::string:
    case FieldKind::message:
      return WIRE_LEN;
    case FieldKind::boolean:
    case FieldKind::int64:
    case FieldKind::int32:
      return WIRE_VARINT;
  }
  return WIRE_LEN;
}

// Forward-only cursor over a borrowed span; pos_ never passes the span's size because each read
// checks what remains first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool at_end() const { return pos_ == bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  // Up to ten bytes; bits past 64 are dropped, as libprotobuf does.
  std::optional<std::uint64_t> varint() {
    // Each byte adds seven low bits, least significant group first: bytes 0xAC 0x02 give 0x2C |
    // (0x02 << 7) = 300.
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ == bytes_.size())
        return std::nullopt;
      const std::uint8_t byte = bytes_[pos_++];
      value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
      if ((byte & 0x80) == 0)
        return value;
    }
    // A tenth byte that still has its continuation bit set makes the varint invalid.
    return std::nullopt;
  }

  std::optional<std::span<const std::uint8_t>> take(std::uint64_t n) {
    // Comparing with remaining() before narrowing keeps a 64-bit length larger than size_t from
    // wrapping; nothing is consumed on failure.
    if (n > remaining())
      return std::nullopt;
    auto out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct Key {
  std::uint32_t field;
  std::uint32_t wire_type;
};

std::optional<std::string> read_key(Reader& in, Key& key) {
  const auto raw = in.varint();
  if (!raw)
    return std::string("invalid varint");
  // Keys are 32-bit values, so a larger varint is refused before it is split.
  if (*raw > 0xffffffffULL)
    return fmt::format("invalid key value: {}", *raw);
  // Key 0x1A splits into wire type 2 (0x1A & 7) and field 3 (0x1A >> 3).
  key.wire_type = static_cast<std::uint32_t>(*raw & 7);
  key.field = static_cast<std::uint32_t>(*raw >> 3);
  if (key.wire_type > 5)
    return fmt::format("invalid wire type value: {}", key.wire_type);
  if (key.field == 0)
    return std::string("invalid field number: 0");
  return std::nullopt;
}

std::optional<std::string> skip_value(Reader& in, const Key& key, int depth);

// Consumes fields until the END_GROUP tag closing this group; an end tag for another field number,
// or running out of bytes, is an error, and nested groups recurse through skip_value with depth +
// 1 so MAX_DEPTH caps the stack.
std::optional<std::string> skip_group(Reader& in, std::uint32_t field, int depth) {
  if (depth >= MAX_DEPTH)
    return std::string("recursion limit reached");
  while (!in.at_end()) {
    Key key{};
    if (auto error = read_key(in, key))
      return error;
    if (key.wire_type == WIRE_END_GROUP) {
      if (key.field != field)
        return std::string("unexpected end group tag");
      return std::nullopt;
    }
    if (auto error = skip_value(in, key, depth + 1))
      return error;
  }
  return std::string("unterminated group");
}

std::optional<std::string> skip_value(Reader& in, const Key& key, int depth) {
  switch (key.wire_type) {
    case WIRE_VARINT:
      if (!in.varint())
        return std::string("invalid varint");
      return std::nullopt;
    case WIRE_FIXED64:
      if (!in.take(8))
        return std::string("buffer underflow");
      return std::nullopt;
    case WIRE_FIXED32:
      if (!in.take(4))
        return std::string("buffer underflow");
      return std::nullopt;
    case WIRE_LEN: {
      const auto len = in.varint();
      if (!len)
        return std::string("invalid varint");
      if (!in.take(*len))
        return std::string("buffer underflow");
      return std::nullopt;
    }
    case WIRE_START_GROUP:
      return skip_group(in, key.field, depth);
    default:
      // read_key refuses values above 5 and skip_group handles end tags itself, so this is an
      // END_GROUP with no open group.
      return std::string("unexpected end group tag");
  }
}

std::optional<std::string> check_message(std::span<const std::uint8_t> bytes,
                                         const MessageRule& rule, int depth);

std::optional<std::string> check_known(Reader& in, const MessageRule& rule, const FieldRule& field,
                                       std::uint32_t wire_type, int depth) {
  const auto where = [&] { return fmt::format("{}.{}", rule.name, field.name); };
  const std::uint32_t expected = wire_type_of(field.kind);
  // A known field with the wrong wire type fails here instead of being passed over as unknown.
  if (wire_type != expected) {
    return fmt::format("{}: invalid wire type: {} (expected {})", where(), wire_type, expected);
  }
  if (expected == WIRE_VARINT) {
    if (!in.varint())
      return fmt::format("{}: invalid varint", where());
    return std::nullopt;
  }
  const auto len = in.varint();
  if (!len)
    return fmt::format("{}: invalid varint", where());
  const auto body = in.take(*len);
  if (!body)
    return fmt::format("{}: buffer underflow", where());
  if (field.kind == FieldKind::string) {
    const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    if (!is_valid_utf8(text)) {
      return fmt::format("{}: invalid string value: data is not UTF-8 encoded", where());
    }
    return std::nullopt;
  }
  // Only message kinds reach this point, and nested must be set for them; errors gain a Rule.field
  // prefix at each level, so a deep failure reads as a dotted path.
  if (auto error = check_message(*body, *field.nested, depth + 1)) {
    return fmt::format("{}: {}", where(), *error);
  }
  return std::nullopt;
}

std::optional<std::string> check_message(std::span<const std::uint8_t> bytes,
                                         const MessageRule& rule, int depth) {
  if (depth >= MAX_DEPTH)
    return std::string("recursion limit reached");
  Reader in(bytes);
  while (!in.at_end()) {
    Key key{};
    if (auto error = read_key(in, key))
      return error;
    const FieldRule* known = nullptr;
    // The loop does not stop at the first match, so if a rule lists a number twice the last entry
    // wins.
    for (const auto& field : rule.fields) {
      if (field.number == key.field)
        known = &field;
    }
    auto error =
        known ? check_known(in, rule, *known, key.wire_type, depth) : skip_value(in, key, depth);
    if (error)
      return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_wire(std::span<const std::uint8_t> bytes,
                                      const MessageRule& rule) {
  return check_message(bytes, rule, 0);
}

bool is_valid_utf8(std::string_view text) {
  return vt::os::is_valid_utf8(text);
}

}  // namespace vt::platform
