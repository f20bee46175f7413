// The installed logger: a target filter in front of one sink.
#pragma once

#include <memory>

#include "log/sink.h"
#include "log/target_filter.h"

namespace vt::log {

class FilteredLogger final : public Logger {
 public:
  FilteredLogger(TargetFilter filter, std::unique_ptr<Sink> sink);

  bool enabled(Level level, std::string_view target) const noexcept override;
  void log(const Record& record) noexcept override;
  void flush() noexcept override;

  const TargetFilter& filter() const noexcept { return filter_; }

 private:
  const TargetFilter filter_;
  const std::unique_ptr<Sink> sink_;
};

}  // namespace vt::log
