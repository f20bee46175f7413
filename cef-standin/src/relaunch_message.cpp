/*
 * Encodes and decodes the relaunch frame: a four-byte little-endian body size, then a body holding
 * an argument count, each argument as a size word and its bytes, and the directory as a size word
 * and its bytes. A reader takes the head first, lets relaunch_body_size check it against the
 * limit, then hands exactly that many bytes to decode_relaunch_body, which accepts only an exact
 * fit.
 */
#include "relaunch_message.h"

namespace vt::standin {
namespace {

// Writes the low byte first: 0x01020304 goes out as the bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

std::optional<std::uint32_t> take_u32(std::string_view& in) {
  if (in.size() < 4) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // The cast to unsigned char stops bytes above 0x7F from sign-extending into the higher bits.
    value |= std::uint32_t{static_cast<unsigned char>(in[static_cast<std::size_t>(i)])} << (8 * i);
  }
  in.remove_prefix(4);
  return value;
}

std::optional<std::string> take_text(std::string_view& in) {
  const auto size = take_u32(in);
  // A size beyond the remaining bytes means a short or corrupt body; nothing is copied.
  if (!size || *size > in.size()) {
    return std::nullopt;
  }
  std::string text(in.substr(0, *size));
  in.remove_prefix(*size);
  return text;
}

}  // namespace

std::string encode_relaunch(const RelaunchMessage& message) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(message.arguments.size()));
  for (const std::string& argument : message.arguments) {
    put_u32(body, static_cast<std::uint32_t>(argument.size()));
    body += argument;
  }
  put_u32(body, static_cast<std::uint32_t>(message.current_directory.size()));
  body += message.current_directory;
  std::string frame;
  put_u32(frame, static_cast<std::uint32_t>(body.size()));
  return frame + body;
}

std::optional<std::uint32_t> relaunch_body_size(const std::array<char, kRelaunchHeadSize>& head) {
  std::string_view in(head.data(), head.size());
  const auto size = take_u32(in);
  if (!size || *size > kRelaunchBodyLimit) {
    return std::nullopt;
  }
  return size;
}

std::optional<RelaunchMessage> decode_relaunch_body(std::string_view body) {
  const auto count = take_u32(body);
  // Every argument takes at least its size word.
  if (!count || *count > body.size() / 4) {
    return std::nullopt;
  }
  RelaunchMessage message;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto argument = take_text(body);
    if (!argument) {
      return std::nullopt;
    }
    message.arguments.push_back(std::move(*argument));
  }
  auto directory = take_text(body);
  // Any bytes left after the directory make the body malformed.
  if (!directory || !body.empty()) {
    return std::nullopt;
  }
  message.current_directory = std::move(*directory);
  return message;
}

}  // namespace vt::standin
