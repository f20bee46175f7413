// journald's native protocol: one datagram per record, or a sealed memory file passed over the
// socket when the record is too large for one datagram.
//
// Fields: MESSAGE (the message text only), PRIORITY (Error 3, Warn 4, Info 6, Debug and
// Trace 7), SYSLOG_IDENTIFIER (the application name), VT_EVENT_ID (the Windows event identifier
// of the level, as "0x" and eight lower-case hex digits, e.g. "0x40000004"), VT_LOG_TARGET (the
// record's target) and, for records made at a call site, CODE_FILE, CODE_LINE and CODE_FUNC
// (journalctl's own names for where a record was made). A value holding a
// line feed is sent in the binary form: name, line feed, 64-bit little-endian length, bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "log/sink.h"
#include "os/handle.h"

namespace vt::log {

// Never blocks its caller: a journal that stops reading (its queue full) must not stall a
// sign-in, so a record the socket cannot take at once is dropped and counted. The first drop
// writes one Warn to `notices` (the terminal writer, on standard error); once the journal takes
// records again, the next one is preceded by a Warn record saying how many were lost. A path
// nobody listens on drops records without a word. Any thread; holds no lock.
class JournaldSink final : public Sink {
 public:
  // Opens a datagram socket for `socket_path`; fails only when no socket can be made. A path
  // nobody listens on is not an error: its records are dropped.
  static vt::expected<std::unique_ptr<JournaldSink>, std::error_code> create(
      std::string identifier, std::filesystem::path socket_path, std::unique_ptr<Sink> notices);

  bool enabled(Level) const noexcept override { return true; }
  void log(const Record& record) noexcept override;
  void flush() noexcept override {}

  // Records dropped because the journal's queue was full, since the sink was made.
  std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

  // The datagram for one record (exposed for tests).
  static std::string encode(const Record& record, std::string_view identifier);

 private:
  enum class Sent { sent, full, failed };

  JournaldSink(vt::os::OwnedHandle socket, std::string identifier, std::filesystem::path path,
               std::unique_ptr<Sink> notices);
  Sent send(const std::string& payload) const noexcept;
  Sent send_datagram(const std::string& payload) const noexcept;
  Sent send_memfd(const std::string& payload) const noexcept;
  // Sends the Warn record about records dropped and not yet reported; false when the journal
  // still takes nothing.
  bool report_dropped();
  void count_dropped() noexcept;

  vt::os::OwnedHandle socket_;
  std::string identifier_;
  std::filesystem::path path_;
  const std::unique_ptr<Sink> notices_;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> unreported_{0};  // dropped, and not yet told to the journal
  std::atomic<bool> warned_{false};           // the one notice was written
};

}  // namespace vt::log
