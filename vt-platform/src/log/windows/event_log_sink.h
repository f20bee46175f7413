// The Windows event log: one ReportEventW call per record under a registered event source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/expected.h"
#include "log/sink.h"

namespace vt::log {

struct EventLogError {
  enum class Kind : std::uint8_t { ExePathNotFound, RegisterSourceFailed, Registry };
  Kind kind = Kind::RegisterSourceFailed;
  std::uint32_t windows_error = 0;  // RegisterSourceFailed only

  std::string message() const;
};

class EventLogSink final : public Sink {
 public:
  // RegisterEventSourceW(NULL, source_name).
  static vt::expected<std::unique_ptr<EventLogSink>, EventLogError> create(
      const std::string& source_name);
  ~EventLogSink() override;
  EventLogSink(const EventLogSink&) = delete;
  EventLogSink& operator=(const EventLogSink&) = delete;

  bool enabled(Level) const noexcept override { return true; }
  // No lock: each record is one synchronous ReportEventW call; a failure goes to the debugger
  // output and the record is lost.
  void log(const Record& record) noexcept override;
  void flush() noexcept override {}

 private:
  explicit EventLogSink(void* source) : source_(source) {}
  void* source_;
};

}  // namespace vt::log
