/*
 * Maps a SessionReport to the process exit status and to its printed form, either text lines or
 * one JSON object. It also caps how many result-pipe bytes a report keeps. format_report calls
 * exit_code itself, so the printed exit_code matches what main returns for the same report.
 */
#include "report.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vt::credprov_sim {

using vt::platform::Outcome;

int exit_code(const SessionReport& report) {
  // A failure wins over any outcome: a valid username frame followed by stray bytes still gives 3.
  if (report.failure || !report.outcome)
    return 3;
  switch (report.outcome->kind()) {
    case Outcome::Kind::username:
      return 0;
    case Outcome::Kind::cancelled:
      return 1;
    case Outcome::Kind::error:
      return 2;
  }
  // Reached only for a kind value outside the three listed.
  return 3;
}

namespace {

// One line, whatever the text holds: backslash and control characters are escaped.
std::string one_line(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      // A newline prints as \x0a and a tab as \x09, so a multi-line error stays on one line. Bytes
      // from 0x80 up pass unchanged.
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes)
    out += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return out;
}

}  // namespace

void keep_received(std::string& kept, std::span<const std::byte> bytes) {
  // The min keeps the subtraction from wrapping when kept is already at or over the cap. With 10
  // bytes of room left, a 4096-byte read adds only 10.
  const std::size_t room = MAX_RECEIVED_KEPT - std::min(kept.size(), MAX_RECEIVED_KEPT);
  kept.append(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), room));
}

std::string format_report(const SessionReport& report, bool json, bool bytes) {
  if (json) {
    nlohmann::json object = nlohmann::json::object();
    object["outcome"] = nullptr;
    if (report.outcome) {
      switch (report.outcome->kind()) {
        case Outcome::Kind::username:
          object["outcome"] = "username";
          object["username"] = report.outcome->text();
          break;
        case Outcome::Kind::cancelled:
          object["outcome"] = "cancelled";
          break;
        case Outcome::Kind::error:
          object["outcome"] = "error";
          object["error"] = report.outcome->text();
          break;
      }
    }
    if (report.failure)
      object["failure"] = *report.failure;
    if (bytes)
      object["bytes"] = hex(report.received);
    if (!report.host) {
      object["host"] = nullptr;
    } else if (const auto* exited = std::get_if<Exited>(&*report.host)) {
      object["host"] = {{"exit_code", exited->code}};
    } else {
      const int sig = std::get<KilledBySignal>(*report.host).signal;
      object["host"] = {{"signal", sig}, {"signal_name", signal_name(sig)}};
    }
    object["exit_code"] = exit_code(report);
    // The replace handler keeps dump from throwing on strings that are not valid UTF-8.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  std::string text;
  if (report.outcome) {
    text += one_line(vt::platform::to_string(*report.outcome)) + "\n";
  }
  if (report.failure)
    text += "failure: " + one_line(*report.failure) + "\n";
  if (bytes)
    text += "bytes: " + hex(report.received) + "\n";
  text += report.host ? "host: " + describe(*report.host) + "\n" : "host: not started\n";
  return text;
}

}  // namespace vt::credprov_sim
