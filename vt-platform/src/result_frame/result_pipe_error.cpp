/*
 * Builds the readable text of each ResultPipeError kind. io and decoding prefix the stored detail,
 * frame_too_large and truncated_frame format the numbers kept in first_ and second_, and the other
 * kinds use fixed texts.
 */
#include "result_frame/result_pipe_error.h"

#include <fmt/format.h>

namespace vt::platform {

std::string ResultPipeError::display_text() const {
  switch (kind_) {
    case Kind::io:
      return "pipe I/O error: " + detail_;
    case Kind::decoding:
      return "frame decoding error: " + detail_;
    case Kind::frame_too_large:
      return fmt::format("frame of {} bytes exceeds limit", first_);
    case Kind::no_outcome:
      return "AuthResult frame had no outcome set";
    case Kind::no_frame:
      return "pipe closed before a frame was written";
    case Kind::truncated_frame:
      return fmt::format("pipe closed inside a frame after {} of {} bytes", first_, second_);
  }
  return "unknown result pipe error";
}

}  // namespace vt::platform
