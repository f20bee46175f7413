// What a run of the credential provider's side found, and how it is told: exit code and text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "host_process.h"
#include "result_frame/outcome.h"

namespace vt::credprov_sim {

struct SessionReport {
  // The frame's outcome, when a whole valid frame arrived.
  std::optional<vt::platform::Outcome> outcome;
  // Why the run is a protocol or process failure (bad or missing frame, bytes after the
  // frame, host not started or not ended cleanly); empty when it is not one.
  std::optional<std::string> failure;
  // How the host ended; empty when it never started.
  std::optional<HostStatus> host;
  // The bytes read from the result pipe, frame and anything after it (the first
  // MAX_RECEIVED_KEPT of them).
  std::string received;
};

inline constexpr std::size_t MAX_RECEIVED_KEPT = 1024 * 1024;

// Appends to `kept` what of `bytes` fits under MAX_RECEIVED_KEPT.
void keep_received(std::string& kept, std::span<const std::byte> bytes);

// 0 username, 1 cancelled, 2 error, 3 protocol or process failure.
int exit_code(const SessionReport& report);
// The command line could not be understood (sysexits' EX_USAGE): no outcome means this.
inline constexpr int EXIT_BAD_ARGUMENTS = 64;

// Text lines ("username: abc", then "host: exit code 0") or one JSON object, newline-ended;
// with `bytes`, also the bytes received in hex ("bytes: 020000001001").
std::string format_report(const SessionReport& report, bool json, bool bytes = false);

}  // namespace vt::credprov_sim
