/*
 * Lets tests collect records. Each LogCapture pushes its own Storage onto one shared hub, points
 * the facade's logger at the hub, and raises the maximum level to Trace; its destructor restores
 * both. The hub hands each record only to the capture last pushed, so an inner capture takes
 * records away from an outer one while it lives. Destroying captures in reverse order of creation
 * restores the logger and level that were in force before the first.
 */
#include "log/testing/log_capture.h"

#include <algorithm>
#include <mutex>

#include "log/logger.h"

namespace vt::log::testing {

// Shared ownership lets the hub finish appending to a storage even while that capture's destructor
// runs on another thread. mutex guards records only; the previous_* fields are used by the
// constructor and destructor alone.
struct LogCapture::Storage {
  mutable std::mutex mutex;
  std::vector<CapturedRecord> records;
  Logger* previous_logger = nullptr;
  LevelFilter previous_level = LevelFilter::Off;
};

namespace {

// One logger for all captures, never destroyed, so a record written on another thread while a
// capture ends never reaches a freed object.
class CaptureHub final : public Logger {
 public:
  bool enabled(Level, std::string_view) const noexcept override { return true; }

  // The shared_ptr is copied under the hub lock and appended under the storage lock, so both locks
  // are never held at once. Target and message are copied because the Record's views end with this
  // call.
  void log(const Record& record) noexcept override {
    std::shared_ptr<LogCapture::Storage> storage;
    {
      const std::lock_guard lock(mutex_);
      if (stack_.empty())
        return;
      storage = stack_.back();
    }
    try {
      const std::lock_guard lock(storage->mutex);
      storage->records.push_back(
          CapturedRecord{record.level, std::string(record.target), std::string(record.message)});
    } catch (...) {
    }
  }

  void flush() noexcept override {}

  void push(std::shared_ptr<LogCapture::Storage> storage) {
    const std::lock_guard lock(mutex_);
    stack_.push_back(std::move(storage));
  }

  void remove(const std::shared_ptr<LogCapture::Storage>& storage) {
    const std::lock_guard lock(mutex_);
    // Removes by value, so a capture ending out of order still leaves the other entries in place.
    std::erase(stack_, storage);
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<LogCapture::Storage>> stack_;
};

CaptureHub& hub() {
  static auto* instance = new CaptureHub();
  return *instance;
}

}  // namespace

LogCapture::LogCapture() : storage_(std::make_shared<Storage>()) {
  // The storage is pushed before the logger is swapped, so the first record to reach the hub
  // already finds a capture.
  hub().push(storage_);
  storage_->previous_logger = detail::exchange_logger_for_testing(&hub());
  storage_->previous_level = max_level();
  // With Trace and the hub accepting every target, every record written through the facade reaches
  // the capture.
  set_max_level(LevelFilter::Trace);
}

LogCapture::~LogCapture() {
  set_max_level(storage_->previous_level);
  static_cast<void>(detail::exchange_logger_for_testing(storage_->previous_logger));
  hub().remove(storage_);
}

std::vector<CapturedRecord> LogCapture::records() const {
  const std::lock_guard lock(storage_->mutex);
  return storage_->records;
}

// Matches a substring of the message only; level and target are not compared.
std::vector<CapturedRecord> LogCapture::find(std::string_view text) const {
  std::vector<CapturedRecord> found;
  const std::lock_guard lock(storage_->mutex);
  for (const auto& record : storage_->records) {
    if (record.message.find(text) != std::string::npos)
      found.push_back(record);
  }
  return found;
}

// Counts only records where level, target and the whole message are all equal.
std::size_t LogCapture::count(Level level, std::string_view target,
                              std::string_view message) const {
  const std::lock_guard lock(storage_->mutex);
  return static_cast<std::size_t>(
      std::count_if(storage_->records.begin(), storage_->records.end(), [&](const auto& record) {
        return record.level == level && record.target == target && record.message == message;
      }));
}

void LogCapture::clear() {
  const std::lock_guard lock(storage_->mutex);
  storage_->records.clear();
}

}  // namespace vt::log::testing
