#include "result_frame/outcome.h"

#include <type_traits>

namespace vt::platform {

std::string to_string(const Outcome& outcome) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Outcome::Username>) {
          return "username: " + value.name;
        } else if constexpr (std::is_same_v<T, Outcome::Cancelled>) {
          return "cancelled";
        } else {
          return "error: " + value.text;
        }
      },
      outcome.get());
}

}  // namespace vt::platform
