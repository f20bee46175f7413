// How a sign-in ended: the value carried by one result-pipe frame.
#pragma once

#include <string>
#include <variant>

namespace vt::platform {

class Outcome {
 public:
  // The user signed in; the name is empty when the daemon confirmed without token claims.
  struct Username {
    std::string name;
    friend bool operator==(const Username&, const Username&) = default;
  };
  // The sign-in ended without a result (cancelled, or every window closed).
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  // The sign-in failed; the text is a one-line reason.
  struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
  };
  using Case = std::variant<Username, Cancelled, Error>;

  static Outcome username(std::string name) { return Outcome(Username{std::move(name)}); }
  static Outcome cancelled() { return Outcome(Cancelled{}); }
  static Outcome error(std::string text) { return Outcome(Error{std::move(text)}); }

  explicit Outcome(Case value) : case_(std::move(value)) {}

  const Case& get() const noexcept { return case_; }

  friend bool operator==(const Outcome&, const Outcome&) = default;

 private:
  Case case_;
};

// One line for people: "username: abc", "cancelled" or "error: text". The text is shown as it
// is; callers that need a single line must escape it themselves.
std::string to_string(const Outcome& outcome);

}  // namespace vt::platform
