/*
 * Passes a record to its one sink only when the target filter admits its level and target. A null
 * sink argument is replaced by a NullSink, so every call has a sink.
 */
#include "log/filtered_logger.h"

namespace vt::log {

FilteredLogger::FilteredLogger(TargetFilter filter, std::unique_ptr<Sink> sink)
    : filter_(std::move(filter)), sink_(sink ? std::move(sink) : std::make_unique<NullSink>()) {}

// Unlike log, which consults only the filter, this also asks the sink.
bool FilteredLogger::enabled(Level level, std::string_view target) const noexcept {
  return filter_.passes(level, target) && sink_->enabled(level);
}

void FilteredLogger::log(const Record& record) noexcept {
  if (filter_.passes(record.level, record.target))
    sink_->log(record);
}

void FilteredLogger::flush() noexcept {
  sink_->flush();
}

}  // namespace vt::log
