/*
 * Builds IoError values and renders them. from_os classifies a std::error_code by its numeric
 * value alone: Win32 codes on Windows, errno values elsewhere. make carries a caller-chosen kind
 * and text with an empty code. message and debug_text prefer the stored text and otherwise fall
 * back to the system's text for the code.
 */
#include "net/client/io_error.h"

#include <fmt/format.h>

#include <cerrno>

#include "os/error_text.h"

namespace vt::platform {
namespace {

// Only the value is compared, not the category, so any code with a matching number is classified
// the same way; unlisted values become other.
IoErrorKind kind_of(std::error_code code) {
#ifdef _WIN32
  switch (code.value()) {
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 15:  // ERROR_INVALID_DRIVE
    case 53:  // ERROR_BAD_NETPATH
    case 67:  // ERROR_BAD_NET_NAME
      return IoErrorKind::not_found;
    case 5:  // ERROR_ACCESS_DENIED
      return IoErrorKind::permission_denied;
    case 109:  // ERROR_BROKEN_PIPE
      return IoErrorKind::unexpected_eof;
    default:
      return IoErrorKind::other;
  }
#else
  switch (code.value()) {
    case ENOENT:
      return IoErrorKind::not_found;
    case EACCES:
    case EPERM:
      return IoErrorKind::permission_denied;
    case ECONNREFUSED:
      return IoErrorKind::connection_refused;
    default:
      return IoErrorKind::other;
  }
#endif
}

}  // namespace

IoError IoError::from_os(std::error_code code) {
  return IoError(kind_of(code), code, {});
}

IoError IoError::make(IoErrorKind kind, std::string text) {
  return IoError(kind, {}, std::move(text));
}

std::string IoError::message() const {
  // Own text wins; otherwise, e.g., code 2 renders as its system text followed by "(os error 2)".
  if (!text_.empty())
    return text_;
  return fmt::format("{} (os error {})", vt::os::error_text(code_), code_.value());
}

std::string IoError::debug_text() const {
  if (!text_.empty())
    return fmt::format("IoError {{ kind: {}, message: \"{}\" }}", to_string(kind_), text_);
  return fmt::format("IoError {{ kind: {}, os_error: {}, message: \"{}\" }}", to_string(kind_),
                     code_.value(), vt::os::error_text(code_));
}

std::string_view to_string(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::not_found:
      return "NotFound";
    case IoErrorKind::permission_denied:
      return "PermissionDenied";
    case IoErrorKind::connection_refused:
      return "ConnectionRefused";
    case IoErrorKind::unexpected_eof:
      return "UnexpectedEof";
    case IoErrorKind::unsupported:
      return "Unsupported";
    case IoErrorKind::invalid_input:
      return "InvalidInput";
    case IoErrorKind::other:
      return "Other";
  }
  return "Other";
}

}  // namespace vt::platform
