// The error of a daemon call.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "grpc/connect_failure.h"
#include "grpc/status.h"

namespace vt::platform {

class DaemonClientError {
 public:
  enum class Kind : std::uint8_t { status, transport, socket_not_found, other };

  static DaemonClientError from_status(Status status);
  static DaemonClientError transport(std::string pipe_name, ConnectFailure failure);
  static DaemonClientError socket_not_found();
  // Any other failure, carried by its display text.
  static DaemonClientError other(std::string text);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  // The status of a `status` error, else null.
  const Status* status() const { return std::get_if<Status>(&value_); }

  // status: the status text; transport: "error connecting to <name>: <diagnostic>";
  // socket_not_found: "socket not found"; other: the carried text.
  std::string message() const;

 private:
  struct Transport {
    std::string pipe_name;
    ConnectFailure failure;
  };
  struct SocketNotFound {};
  struct Other {
    std::string text;
  };
  using Value = std::variant<Status, Transport, SocketNotFound, Other>;

  explicit DaemonClientError(Value value) : value_(std::move(value)) {}

  Value value_;
};

// Walks the failure to its first I/O error: "not found" kinds mean no daemon listens
// (socket_not_found); everything else is a transport error naming the endpoint.
DaemonClientError classify_connect_failure(std::string pipe_name, ConnectFailure failure);

}  // namespace vt::platform
