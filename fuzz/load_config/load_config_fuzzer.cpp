// Any text given to the configuration reader yields a Config or an error with a display text,
// never a crash; a text accepted once is accepted again with the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = vt::platform::parse_config(text);
  const auto second = vt::platform::parse_config(text);
  if (first.has_value() != second.has_value())
    std::abort();
  if (first) {
    if (!(*first == *second))
      std::abort();
    static_cast<void>(first->socket_default.resolve_for_os("windows"));
  } else if (first.error().message().empty()) {
    std::abort();
  }
  return 0;
}
