// Report text written where nothing may be allocated (a signal handler, an exception filter):
// a fixed buffer handed to the sink, a callable taking (const char*, std::size_t), when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt::platform {

template <typename Sink>
class CrashWriter {
 public:
  explicit CrashWriter(Sink sink) : sink_(sink) {}
  ~CrashWriter() { flush(); }
  CrashWriter(const CrashWriter&) = delete;
  CrashWriter& operator=(const CrashWriter&) = delete;

  CrashWriter& text(const char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (used_ == sizeof(buffer_))
        flush();
      buffer_[used_++] = data[i];
    }
    return *this;
  }
  CrashWriter& text(const char* data) { return text(data, std::strlen(data)); }
  CrashWriter& decimal(std::int64_t value) {
    char digits[24];
    std::size_t n = 0;
    const bool negative = value < 0;
    auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
      text("-", 1);
    while (n > 0)
      text(&digits[--n], 1);
    return *this;
  }
  CrashWriter& hex(std::uint64_t value) {
    char digits[16];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    text("0x", 2);
    while (n > 0)
      text(&digits[--n], 1);
    return *this;
  }
  void flush() {
    if (used_ > 0)
      sink_(buffer_, used_);
    used_ = 0;
  }

 private:
  Sink sink_;
  char buffer_[1024];
  std::size_t used_ = 0;
};

}  // namespace vt::platform
