// gRPC status codes and the status value a call ends with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {

enum class StatusCode : std::uint8_t {
  ok = 0,
  cancelled = 1,
  unknown = 2,
  invalid_argument = 3,
  deadline_exceeded = 4,
  not_found = 5,
  already_exists = 6,
  permission_denied = 7,
  resource_exhausted = 8,
  failed_precondition = 9,
  aborted = 10,
  out_of_range = 11,
  unimplemented = 12,
  internal = 13,
  unavailable = 14,
  data_loss = 15,
  unauthenticated = 16,
};

// "The service is currently unavailable" for unavailable, and so on for every code.
std::string_view status_code_description(StatusCode code);

// Codes outside 0..16 are Unknown, as gRPC prescribes.
StatusCode status_code_from_number(long long number);

// `text` in double quotes with quotes, backslashes and control characters escaped.
std::string quote_text(std::string_view text);

class Status {
 public:
  Status(StatusCode code, std::string details, std::optional<std::string> cause = std::nullopt)
      : code_(code), details_(std::move(details)), cause_(std::move(cause)) {}

  StatusCode code() const { return code_; }
  // The status message (grpc-message, percent-decoded).
  const std::string& details() const { return details_; }
  // What lies underneath a status made on our side, e.g. the I/O error that ended the call.
  const std::optional<std::string>& cause() const { return cause_; }

  // "code: '<description>'", then ", message: \"...\"" when there are details, then
  // ", source: <cause>" when there is a cause.
  std::string message() const;

 private:
  StatusCode code_;
  std::string details_;
  std::optional<std::string> cause_;
};

}  // namespace vt::platform
