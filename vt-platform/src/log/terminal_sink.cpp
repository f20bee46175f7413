/*
 * Adapts the Sink interface to spdlog's multithreaded colour sink on standard error. Each Record
 * becomes an spdlog log_msg whose logger name is the record's target, so the layout shows the
 * target where spdlog would show a logger.
 */
#include "log/terminal_sink.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace vt::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      return spdlog::level::trace;
  }
  // Reached only for a value outside the enumerators; it maps to the most verbose spdlog level.
  return spdlog::level::trace;
}

class TerminalSink final : public Sink {
 public:
  TerminalSink() : sink_(std::make_shared<spdlog::sinks::stderr_color_sink_mt>()) {
    // %^ and %$ bound the coloured part, which is the level name padded to five characters; %n
    // prints the target carried in the logger-name slot.
    sink_->set_pattern("[%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ %n] %v");
  }

  bool enabled(Level) const noexcept override { return true; }

  void log(const Record& record) noexcept override {
    try {
      // The log_msg refers to the record's views rather than owning copies, so it must be written
      // before log returns.
      const spdlog::details::log_msg message(
          spdlog::string_view_t(record.target.data(), record.target.size()),
          to_spdlog(record.level),
          spdlog::string_view_t(record.message.data(), record.message.size()));
      sink_->log(message);
    } catch (...) {
      // A record that cannot be written to the terminal is lost; logging never fails a caller.
    }
  }

  void flush() noexcept override {
    try {
      sink_->flush();
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink_;
};

}  // namespace

std::unique_ptr<Sink> make_terminal_sink() {
  return std::make_unique<TerminalSink>();
}

}  // namespace vt::log
