// How a sign-in ended: the value carried by one result-pipe frame.
#pragma once

#include <string>

namespace vt::platform {

// One of three cases. Kept as a kind and a text rather than a std::variant of structs: GCC 12
// at -O2 with sanitizers reports false uninitialized-string warnings on moving such variants,
// which -Werror would turn into failures in every translation unit that passes one around.
class Outcome {
 public:
  enum class Kind {
    username,   // signed in; the text is the user name (empty without token claims)
    cancelled,  // ended without a result: cancelled, or every window closed
    error,      // failed; the text is a one-line reason
  };

  static Outcome username(std::string name) { return {Kind::username, std::move(name)}; }
  static Outcome cancelled() { return {Kind::cancelled, {}}; }
  static Outcome error(std::string text) { return {Kind::error, std::move(text)}; }

  Kind kind() const noexcept { return kind_; }
  // The user name or the error text; empty for `cancelled`.
  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const Outcome&, const Outcome&) = default;

 private:
  Outcome(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

// One line for people: "username: abc", "cancelled" or "error: text". The text is shown as it
// is; callers that need a single line must escape it themselves.
std::string to_string(const Outcome& outcome);

}  // namespace vt::platform
