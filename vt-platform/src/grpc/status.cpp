/*
 * Gives each status code its fixed English description, maps a status number back to its code, and
 * renders a Status as one line of text, with its details quoted and escaped by quote_text.
 */
#include "grpc/status.h"

#include <fmt/format.h>

namespace vt::platform {

std::string_view status_code_description(StatusCode code) {
  switch (code) {
    case StatusCode::ok:
      return "The operation completed successfully";
    case StatusCode::cancelled:
      return "The operation was cancelled";
    case StatusCode::unknown:
      return "Unknown error";
    case StatusCode::invalid_argument:
      return "Client specified an invalid argument";
    case StatusCode::deadline_exceeded:
      return "Deadline expired before operation could complete";
    case StatusCode::not_found:
      return "Some requested entity was not found";
    case StatusCode::already_exists:
      return "Some entity that we attempted to create already exists";
    case StatusCode::permission_denied:
      return "The caller does not have permission to execute the specified operation";
    case StatusCode::resource_exhausted:
      return "Some resource has been exhausted";
    case StatusCode::failed_precondition:
      return "The system is not in a state required for the operation's execution";
    case StatusCode::aborted:
      return "The operation was aborted";
    case StatusCode::out_of_range:
      return "Operation was attempted past the valid range";
    case StatusCode::unimplemented:
      return "Operation is not implemented or not supported";
    case StatusCode::internal:
      return "Internal error";
    case StatusCode::unavailable:
      return "The service is currently unavailable";
    case StatusCode::data_loss:
      return "Unrecoverable data loss or corruption";
    case StatusCode::unauthenticated:
      return "The request does not have valid authentication credentials";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an unchecked
  // number.
  return "Unknown error";
}

StatusCode status_code_from_number(long long number) {
  // 0..16 is exactly the enum's numbering, so the cast keeps the number: 14 gives unavailable,
  // while 17 or -1 gives unknown.
  if (number < 0 || number > 16)
    return StatusCode::unknown;
  return static_cast<StatusCode>(number);
}

std::string quote_text(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes make it grow past that.
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string Status::message() const {
  // Code unavailable with details "x" and no cause gives: code: 'The service is currently
  // unavailable', message: "x". The cause is appended unquoted.
  std::string out = fmt::format("code: '{}'", status_code_description(code_));
  if (!details_.empty())
    out += ", message: " + quote_text(details_);
  if (cause_)
    out += ", source: " + *cause_;
  return out;
}

}  // namespace vt::platform
