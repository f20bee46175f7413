// The bytes of the result pipe as they arrive: the frame, anything after it, a failed read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "report.h"
#include "result_frame/frame_reader.h"

namespace vt::credprov_sim {

class ResultDecoder {
 public:
  // Bytes as read. After a bad frame they are still kept and counted, so the reader keeps
  // draining and the host is never stuck on a full pipe.
  void take(std::span<const std::byte> bytes);

  // Reading the pipe failed: that is the run's failure, whatever the frame says.
  void fail(std::string why);

  // The received bytes, the frame's outcome and what is wrong with the pipe's contents; the
  // host's part is left empty.
  SessionReport report() const;

 private:
  vt::platform::FrameReader reader_;
  bool frame_failed_ = false;
  std::size_t trailing_bytes_ = 0;
  std::string received_;
  std::optional<std::string> read_failure_;
};

}  // namespace vt::credprov_sim
