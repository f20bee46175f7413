/*
 * Walks a protocol-buffers encoded message field by field without building it, and returns success
 * or a text naming the first fault and its byte offset. check_auth_result_wire makes a Walker over
 * the bytes and calls fields at depth 0. fields reads each tag and hands it to field, which
 * consumes the value by its wire type. For a start-group tag, field recurses into fields with
 * depth + 1 and the group's field number. Walker's only state is the byte view and the read
 * position at_, which every read advances, so each call resumes where the last one stopped.
 */
#include "result_frame/wire_check.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "os/text.h"

namespace vt::platform::detail {
namespace {

// The protocol-buffers parser's default recursion limit, which bounds nested unknown groups.
constexpr int MAX_GROUP_DEPTH = 100;

// Values of the low three bits of a tag; 6 and 7 have no name here and reach the default case of
// field.
enum WireType : std::uint32_t {
  VARINT = 0,
  FIXED64 = 1,
  LENGTH_DELIMITED = 2,
  START_GROUP = 3,
  END_GROUP = 4,
  FIXED32 = 5,
};

using Check = vt::expected<void, std::string>;

// Views the same bytes as chars for the text helper, without copying them.
bool is_valid_utf8(std::span<const std::uint8_t> text) {
  return vt::os::is_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// Holds a non-owning view, so the message bytes must outlive the walker; at_ only ever grows.
class Walker {
 public:
  explicit Walker(std::span<const std::byte> message)
      : bytes_(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()) {}

  // Reads fields until the end of the input, or until the end-group tag of `group`.
  Check fields(int depth, std::optional<std::uint32_t> group) {
    while (at_ < bytes_.size()) {
      const std::size_t tag_at = at_;
      // Tags are capped at 5 bytes, enough for 32 bits; a fifth byte that still has its
      // continuation bit set reports "overlong".
      const auto tag = read_varint(5);
      if (!tag)
        return fail(fmt::format("{} tag at offset {}", tag.error(), tag_at));
      // Example: tag byte 0x1A gives field 3 and wire type 2, length-delimited.
      const auto tag32 = static_cast<std::uint32_t>(*tag);
      const std::uint32_t number = tag32 >> 3;
      const std::uint32_t wire_type = tag32 & 7;
      if (tag32 == 0)
        return fail(fmt::format("zero tag at offset {}", tag_at));
      // An end-group tag closes only the group whose number opened it; at the top level, where
      // group is empty, or with another number, it is a fault.
      if (wire_type == END_GROUP) {
        if (group && number == *group)
          return {};
        return fail(
            fmt::format("unexpected end-group tag of field {} at offset {}", number, tag_at));
      }
      if (number == 0)
        return fail(fmt::format("field number 0 at offset {}", tag_at));
      if (auto field_checked = field(number, wire_type, depth, tag_at); !field_checked) {
        return field_checked;
      }
    }
    // The input ran out inside a group, so its start-group tag had no matching end.
    if (group)
      return fail(fmt::format("group of field {} is not terminated", *group));
    return {};
  }

 private:
  Check field(std::uint32_t number, std::uint32_t wire_type, int depth, std::size_t tag_at) {
    const std::size_t value_at = at_;
    switch (wire_type) {
      case VARINT: {
        // Varint values take up to 10 bytes to carry 64 bits; the value itself is discarded.
        const auto value = read_varint(10);
        if (!value) {
          return fail(
              fmt::format("{} varint of field {} at offset {}", value.error(), number, value_at));
        }
        return {};
      }
      case FIXED64:
        return skip(8, number, value_at);
      case FIXED32:
        return skip(4, number, value_at);
      case LENGTH_DELIMITED: {
        const auto length = read_varint(5);
        if (!length) {
          return fail(
              fmt::format("{} length of field {} at offset {}", length.error(), number, value_at));
        }
        // Comparing against remaining() before subspan keeps the view inside the input: length 10
        // with 4 bytes left fails here.
        if (*length > remaining()) {
          return fail(fmt::format("length {} of field {} at offset {} exceeds the {} bytes left",
                                  *length, number, value_at, remaining()));
        }
        const auto text = bytes_.subspan(at_, static_cast<std::size_t>(*length));
        at_ += text.size();
        // Inside an unknown group nothing is a string of ours, so nothing is checked there.
        if (depth == 0 && (number == 1 || number == 3) && !is_valid_utf8(text)) {
          return fail(fmt::format("invalid UTF-8 in field {} at offset {}",
                                  number == 1 ? "username" : "error", value_at));
        }
        return {};
      }
      case START_GROUP:
        // depth counts open groups, so the 101st nested start-group fails.
        if (depth >= MAX_GROUP_DEPTH) {
          return fail(
              fmt::format("groups nested deeper than {} at offset {}", MAX_GROUP_DEPTH, tag_at));
        }
        // The recursive call returns just past the matching end-group, and the outer loop carries
        // on from there.
        return fields(depth + 1, number);
      default:
        return fail(fmt::format("invalid wire type {} of field {} at offset {}", wire_type, number,
                                tag_at));
    }
  }

  // Every advance of at_ is checked against the size first, so this never underflows.
  std::size_t remaining() const { return bytes_.size() - at_; }

  Check skip(std::size_t size, std::uint32_t number, std::size_t value_at) {
    if (remaining() < size) {
      return fail(
          fmt::format("truncated {}-byte value of field {} at offset {}", size, number, value_at));
    }
    at_ += size;
    return {};
  }

  // Base-128, least significant group first, at most `max_bytes` bytes; higher bits than the
  // result holds are dropped, as the parser does.
  vt::expected<std::uint64_t, std::string_view> read_varint(std::size_t max_bytes) {
    // Example: bytes 0xAC 0x02 give 0x2C | 2 << 7 = 300.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < max_bytes; ++i) {
      if (at_ >= bytes_.size())
        return vt::unexpected(std::string_view("truncated"));
      const std::uint8_t byte = bytes_[at_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80)
        return value;
    }
    // Every byte allowed had its continuation bit set.
    return vt::unexpected(std::string_view("overlong"));
  }

  static Check fail(std::string text) { return vt::unexpected(std::move(text)); }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// An empty message passes, since the loop in fields never runs.
Check check_auth_result_wire(std::span<const std::byte> message) {
  Walker walker(message);
  return walker.fields(0, std::nullopt);
}

}  // namespace vt::platform::detail
