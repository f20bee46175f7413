// Test-only: captures every record written while a LogCapture is alive (target vt_log_testing,
// never linked into products).
//
//   vt::log::testing::LogCapture capture;
//   run_the_code();
//   EXPECT_EQ(capture.count(Level::Error, "vt_cef", "missing --result-pipe argument"), 1U);
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/level.h"

namespace vt::log::testing {

struct CapturedRecord {
  Level level;
  std::string target;
  std::string message;

  friend bool operator==(const CapturedRecord&, const CapturedRecord&) = default;
};

// While alive, every record of every target and level is captured (maximum level Trace) and
// the previous logger sees nothing; on destruction the previous logger and maximum level come
// back. Captures nest: the innermost one receives. Records from any thread are captured.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedRecord> records() const;
  // Records whose message contains `text`.
  std::vector<CapturedRecord> find(std::string_view text) const;
  // Records equal to the given level, target and exact message.
  std::size_t count(Level level, std::string_view target, std::string_view message) const;
  bool contains(Level level, std::string_view target, std::string_view message) const {
    return count(level, target, message) > 0;
  }
  void clear();

  struct Storage;

 private:
  std::shared_ptr<Storage> storage_;
};

}  // namespace vt::log::testing
