// The error of the result-pipe frame codec: writing produces only `io`; the other kinds come
// from reading a frame, which only the credential-provider side does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "os/error_text.h"

namespace vt::platform {

class ResultPipeError {
 public:
  enum class Kind {
    io,               // the pipe itself failed
    decoding,         // the message bytes are not a valid AuthResult
    frame_too_large,  // the length prefix is above the reader's limit
    no_outcome,       // a valid AuthResult without any member of `outcome`
    no_frame,         // end of file before the first byte of a frame
    truncated_frame,  // end of file inside a frame
  };

  static ResultPipeError io(const std::error_code& error) { return io(vt::os::error_text(error)); }
  // For failures the operating system does not describe, e.g. a write that accepts nothing.
  static ResultPipeError io(std::string text) { return {Kind::io, std::move(text)}; }
  static ResultPipeError decoding(std::string decoder_text) {
    return {Kind::decoding, std::move(decoder_text)};
  }
  static ResultPipeError frame_too_large(std::uint32_t length) {
    return {Kind::frame_too_large, {}, length};
  }
  static ResultPipeError no_outcome() { return {Kind::no_outcome, {}}; }
  static ResultPipeError no_frame() { return {Kind::no_frame, {}}; }
  // `expected` is 4 while the length prefix is incomplete, else 4 + the prefix's length.
  static ResultPipeError truncated_frame(std::size_t received, std::size_t expected) {
    return {Kind::truncated_frame, {}, received, expected};
  }

  Kind kind() const noexcept { return kind_; }
  std::string display_text() const;

  friend bool operator==(const ResultPipeError&, const ResultPipeError&) = default;

 private:
  ResultPipeError(Kind kind, std::string detail, std::uint64_t first = 0, std::uint64_t second = 0)
      : kind_(kind), detail_(std::move(detail)), first_(first), second_(second) {}

  Kind kind_;
  std::string detail_;
  std::uint64_t first_;
  std::uint64_t second_;
};

}  // namespace vt::platform
