// What a relaunch hands the app already running on its cache root: the new launch's arguments
// (program first) and its current directory, as one length-prefixed frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::standin {

struct RelaunchMessage {
  std::vector<std::string> arguments;
  std::string current_directory;

  bool operator==(const RelaunchMessage&) const = default;
};

// The frame's head: the size of the body that follows (little-endian).
inline constexpr std::size_t kRelaunchHeadSize = 4;
// Command lines are far smaller; a peer claiming more is not one of ours.
inline constexpr std::uint32_t kRelaunchBodyLimit = 1U << 20;

// Head and body.
std::string encode_relaunch(const RelaunchMessage& message);
// The body size a head announces; nothing when it is over the limit.
std::optional<std::uint32_t> relaunch_body_size(const std::array<char, kRelaunchHeadSize>& head);
// The message when `body` is exactly one well-formed body.
std::optional<RelaunchMessage> decode_relaunch_body(std::string_view body);

}  // namespace vt::standin
