// Where records end up: the terminal, the system log, or nowhere.
#pragma once

#include "log/logger.h"

namespace vt::log {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level) const noexcept = 0;
  virtual void log(const Record& record) noexcept = 0;
  virtual void flush() noexcept = 0;
};

// A sink that could not be opened: every record is dropped.
class NullSink final : public Sink {
 public:
  bool enabled(Level) const noexcept override { return false; }
  void log(const Record&) noexcept override {}
  void flush() noexcept override {}
};

}  // namespace vt::log
