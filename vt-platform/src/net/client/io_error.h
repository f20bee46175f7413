// An I/O failure of the daemon connection: an operating-system error, or one we make ourselves
// with an explicit kind and text (a name that is not an endpoint, a refused peer).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace vt::platform {

enum class IoErrorKind : std::uint8_t {
  not_found,
  permission_denied,
  connection_refused,
  unexpected_eof,
  unsupported,
  invalid_input,
  other,
};

class IoError {
 public:
  // Classifies an operating-system error (errno values on POSIX, Win32 codes on Windows).
  static IoError from_os(std::error_code code);
  static IoError make(IoErrorKind kind, std::string text);

  IoErrorKind kind() const { return kind_; }
  const std::error_code& os_error() const { return code_; }
  bool is_not_found() const { return kind_ == IoErrorKind::not_found; }

  // The display text: our own text, or the system's text and error number.
  std::string message() const;
  // The diagnostic rendering: kind, error number and text.
  std::string debug_text() const;

 private:
  IoError(IoErrorKind kind, std::error_code code, std::string text)
      : kind_(kind), code_(code), text_(std::move(text)) {}

  IoErrorKind kind_;
  std::error_code code_;
  std::string text_;
};

std::string_view to_string(IoErrorKind kind);

}  // namespace vt::platform
