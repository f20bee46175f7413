/*
 * FrameReader keeps one frame's state. Bytes fill prefix_ until four have arrived, the prefix
 * becomes length_, then bytes fill message_ until it holds length_ bytes. failed_ latches the
 * first error. Because every feed is bounded by wanted(), the reader never takes a byte past the
 * frame. finish() maps the state at end of file to an outcome or an error. read_frame drives the
 * reader with blocking reads sized by wanted().
 */
#include "result_frame/frame_reader.h"

#include <algorithm>

namespace vt::platform {

std::size_t FrameReader::wanted() const noexcept {
  if (failed_)
    return 0;
  if (!length_)
    return FRAME_PREFIX_SIZE - prefix_received_;
  return *length_ - message_.size();
}

bool FrameReader::complete() const noexcept {
  return !failed_ && length_ && message_.size() == *length_;
}

std::size_t FrameReader::received() const noexcept {
  return prefix_received_ + message_.size();
}

// One call may both finish the prefix and start the message, with taken offsetting the rest. For
// example, feeding 05 00 00 00 0A 03 61 62 63 FF takes the 4 prefix bytes (length 5), then 5
// message bytes, and returns 9, leaving FF to the caller.
vt::expected<std::size_t, ResultPipeError> FrameReader::feed(std::span<const std::byte> input) {
  if (failed_)
    return vt::unexpected(*failed_);
  std::size_t taken = 0;
  if (!length_) {
    const std::size_t count = std::min(input.size(), FRAME_PREFIX_SIZE - prefix_received_);
    std::copy_n(input.begin(), count,
                prefix_.begin() + static_cast<std::ptrdiff_t>(prefix_received_));
    prefix_received_ += count;
    taken = count;
    if (prefix_received_ < FRAME_PREFIX_SIZE)
      return taken;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < FRAME_PREFIX_SIZE; ++i) {
      length |= std::to_integer<std::uint32_t>(prefix_[i]) << (8 * i);
    }
    // Checked before the reserve below, so a corrupt prefix never causes a large allocation.
    if (length > MAX_FRAME_LENGTH) {
      failed_ = ResultPipeError::frame_too_large(length);
      return vt::unexpected(*failed_);
    }
    length_ = length;
    message_.reserve(length);
  }
  // wanted() is now length_ minus the message bytes held; for a zero length it is 0, so the frame
  // is complete with an empty message.
  const std::size_t count = std::min(input.size() - taken, wanted());
  const auto piece = input.subspan(taken, count);
  message_.insert(message_.end(), piece.begin(), piece.end());
  return taken + count;
}

vt::expected<Outcome, ResultPipeError> FrameReader::finish() const {
  if (failed_)
    return vt::unexpected(*failed_);
  // Only a reader that took nothing reports no_frame; any byte taken makes an early end a
  // truncation.
  if (received() == 0)
    return vt::unexpected(ResultPipeError::no_frame());
  if (!complete()) {
    // For example, a prefix announcing 5 and one message byte give "after 7 of 9"; two prefix
    // bytes alone give "after 2 of 4".
    const std::size_t expected = length_ ? FRAME_PREFIX_SIZE + *length_ : FRAME_PREFIX_SIZE;
    return vt::unexpected(ResultPipeError::truncated_frame(received(), expected));
  }
  return decode_message(message_);
}

vt::expected<Outcome, ResultPipeError> read_frame(vt::os::NativeHandle handle) {
  FrameReader reader;
  std::array<std::byte, 4096> buffer{};
  while (reader.wanted() > 0) {
    // Never asks for more than wanted(), which keeps bytes after the frame in the pipe.
    const auto space = std::span(buffer).first(std::min(buffer.size(), reader.wanted()));
    const auto count = vt::os::read_some(handle, space);
    if (!count) {
      if (count.error() == std::errc::interrupted)
        continue;
      // Windows reports a writer that closed its end this way rather than as 0 bytes.
      if (count.error() == std::errc::broken_pipe)
        break;
      return vt::unexpected(ResultPipeError::io(count.error()));
    }
    // A read of 0 bytes is end of file; finish() then decides between no frame, truncation and a
    // decoded outcome.
    if (*count == 0)
      break;
    if (auto fed = reader.feed(space.first(*count)); !fed)
      return vt::unexpected(fed.error());
  }
  return reader.finish();
}

}  // namespace vt::platform
