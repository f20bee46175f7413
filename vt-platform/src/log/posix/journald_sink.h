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

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "log/sink.h"
#include "os/handle.h"

namespace vt::log {

class JournaldSink final : public Sink {
 public:
  // Opens a datagram socket for `socket_path`; fails only when no socket can be made. A path
  // nobody listens on is not an error: its records are dropped.
  static vt::expected<std::unique_ptr<JournaldSink>, std::error_code> create(
      std::string identifier, std::filesystem::path socket_path);

  bool enabled(Level) const noexcept override { return true; }
  void log(const Record& record) noexcept override;
  void flush() noexcept override {}

  // The datagram for one record (exposed for tests).
  static std::string encode(const Record& record, std::string_view identifier);

 private:
  JournaldSink(vt::os::OwnedHandle socket, std::string identifier, std::filesystem::path path);
  bool send_datagram(const std::string& payload) const noexcept;
  bool send_memfd(const std::string& payload) const noexcept;

  vt::os::OwnedHandle socket_;
  std::string identifier_;
  std::filesystem::path path_;
};

}  // namespace vt::log
