/*
 * Builds and renders DaemonClientError, a variant whose alternative index doubles as its Kind, and
 * formats ConnectFailure for transport messages. classify_connect_failure decides between
 * socket_not_found and transport from the failure's I/O cause.
 */
#include "grpc/daemon_client_error.h"

#include <fmt/format.h>

namespace vt::platform {

std::string ConnectFailure::debug_text() const {
  // Prefers the I/O cause when present; otherwise the protocol-level detail is quoted, as in
  // ConnectFailure { stage: Handshake, reason: "out of memory" }.
  const char* stage_name = stage == Stage::connect ? "Connect" : "Handshake";
  if (io)
    return fmt::format("ConnectFailure {{ stage: {}, source: {} }}", stage_name, io->debug_text());
  return fmt::format("ConnectFailure {{ stage: {}, reason: \"{}\" }}", stage_name, detail);
}

DaemonClientError DaemonClientError::from_status(Status status) {
  // Variant indices 0 to 3 follow the order of the Kind enum, which lets kind() cast index()
  // directly; reordering either one breaks that.
  return DaemonClientError(Value(std::in_place_index<0>, std::move(status)));
}

DaemonClientError DaemonClientError::transport(std::string pipe_name, ConnectFailure failure) {
  return DaemonClientError(
      Value(std::in_place_index<1>, Transport{std::move(pipe_name), std::move(failure)}));
}

DaemonClientError DaemonClientError::socket_not_found() {
  return DaemonClientError(Value(std::in_place_index<2>));
}

DaemonClientError DaemonClientError::other(std::string text) {
  return DaemonClientError(Value(std::in_place_index<3>, Other{std::move(text)}));
}

std::string DaemonClientError::message() const {
  switch (value_.index()) {
    case 0:
      return std::get<0>(value_).message();
    case 1: {
      const auto& t = std::get<1>(value_);
      return fmt::format("error connecting to {}: {}", t.pipe_name, t.failure.debug_text());
    }
    case 2:
      return "socket not found";
    // Index 3, the Other alternative.
    default:
      return std::get<3>(value_).text;
  }
}

DaemonClientError classify_connect_failure(std::string pipe_name, ConnectFailure failure) {
  // Only a not-found I/O error counts as no listener; a failure without an I/O cause stays a
  // transport error.
  if (failure.io && failure.io->is_not_found())
    return DaemonClientError::socket_not_found();
  return DaemonClientError::transport(std::move(pipe_name), std::move(failure));
}

}  // namespace vt::platform
