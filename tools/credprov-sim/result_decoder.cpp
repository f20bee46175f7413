/*
 * Feeds result-pipe bytes to a FrameReader while keeping a capped copy of all of them. It counts
 * any bytes after a complete frame and turns all of this into the pipe's part of a SessionReport.
 */
#include "result_decoder.h"

#include <fmt/format.h>

namespace vt::credprov_sim {

void ResultDecoder::take(std::span<const std::byte> bytes) {
  keep_received(received_, bytes);
  if (!frame_failed_ && !reader_.complete()) {
    const auto taken = reader_.feed(bytes);
    if (!taken) {
      frame_failed_ = true;
      return;
    }
    // Whatever the reader did not take lies after the frame and is counted below.
    bytes = bytes.subspan(*taken);
  }
  if (reader_.complete())
    trailing_bytes_ += bytes.size();
}

void ResultDecoder::fail(std::string why) {
  read_failure_ = std::move(why);
}

SessionReport ResultDecoder::report() const {
  SessionReport report;
  report.received = received_;
  const auto frame = reader_.finish();
  if (frame)
    report.outcome = *frame;
  // A read failure outranks a frame error, which outranks trailing bytes.
  if (read_failure_) {
    report.failure = read_failure_;
  } else if (!frame) {
    report.failure = frame.error().display_text();
  } else if (trailing_bytes_ > 0) {
    report.failure = fmt::format("{} unexpected bytes after the frame", trailing_bytes_);
  }
  return report;
}

}  // namespace vt::credprov_sim
