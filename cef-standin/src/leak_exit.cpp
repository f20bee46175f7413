// At process exit: reports what the host still holds, and with VT_STANDIN_LEAK_EXIT=<code>
// ends the process with that code when anything leaked, a fault or an escape was seen.
#include <fmt/core.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "object.h"
#include "records.h"

namespace vt::standin {
namespace {

void check_at_exit() {
  const auto held = host_held_objects();
  for (const LiveObject& object : held) {
    fmt::print(stderr, "vt-standin: leak: {} #{} still held by the host ({} reference{}) at exit\n",
               object.kind, object.id, object.host_refs, object.host_refs == 1 ? "" : "s");
  }
  if (!held.empty()) {
    note_problem();
  }
  std::fflush(stderr);
  const char* value = std::getenv("VT_STANDIN_LEAK_EXIT");
  if (value == nullptr || *value == '\0' || !problems_seen()) {
    return;
  }
  const std::string_view text(value);
  int code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (error != std::errc{} || end != text.data() + text.size() || code < 0 || code > 255) {
    fmt::print(stderr, "vt-standin: ignoring VT_STANDIN_LEAK_EXIT={}: not an exit code\n", text);
    return;
  }
  fmt::print(stderr, "vt-standin: leaks, faults or escapes seen; exiting with {}\n", code);
  std::fflush(nullptr);
  ::_exit(code);
}

const bool g_registered = [] { return std::atexit(&check_at_exit) == 0; }();

}  // namespace
}  // namespace vt::standin
