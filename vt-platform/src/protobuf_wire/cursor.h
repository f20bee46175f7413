// A read position within part of the input. Offsets count from the first byte of the whole input,
// inside nested messages too, so that a fault can say where it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/expected.h"

namespace vt::protobuf_wire {

enum class VarintFault { truncated, overlong };

class Cursor {
 public:
  explicit Cursor(std::span<const std::byte> bytes) : bytes_(bytes), end_(bytes.size()) {}

  bool at_end() const { return at_ == end_; }
  std::size_t offset() const { return at_; }
  std::size_t left() const { return end_ - at_; }

  // Base 128, least significant group first, at most `max_bytes` bytes. Bits past 64 are
  // dropped, as libprotobuf does.
  vt::expected<std::uint64_t, VarintFault> varint(std::size_t max_bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < max_bytes; ++i) {
      if (at_ == end_)
        return vt::unexpected(VarintFault::truncated);
      const auto byte = static_cast<std::uint8_t>(bytes_[at_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80)
        return value;
    }
    return vt::unexpected(VarintFault::overlong);
  }

  // The next `size` bytes (at most left()) as a cursor of their own; this one moves past them.
  Cursor take(std::size_t size) {
    Cursor part(bytes_, at_, at_ + size);
    at_ += size;
    return part;
  }

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes_.data()) + at_, left()};
  }

 private:
  Cursor(std::span<const std::byte> bytes, std::size_t at, std::size_t end)
      : bytes_(bytes), at_(at), end_(end) {}

  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
  std::size_t end_;
};

}  // namespace vt::protobuf_wire
