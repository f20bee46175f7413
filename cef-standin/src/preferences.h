// The preferences of the global request context the stand-in knows: a small set of the
// browser's own, each with its type and default, starting over each cycle. Thread-safe; the
// preference-manager slots that reach them belong to the UI thread (request_context.cpp).
//
//   printing.enabled       bool  true   false: window.print() and the print commands do nothing
//   devtools.availability  int   0      2: DevTools disallowed
//   download_restrictions  int   0      3: every download blocked
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "value.h"

namespace vt::standin {

bool has_preference(std::string_view name);
// The current value; nullopt for a preference the stand-in does not know.
std::optional<ValueData> preference(std::string_view name);
// Sets `name` (nullopt: back to its default). The error is the framework's text.
vt::expected<void, std::string> set_preference(std::string_view name,
                                               std::optional<ValueData> value);

// The typed values the affordances read.
bool printing_enabled();
bool devtools_disallowed();
bool downloads_blocked();

// A new cycle starts with every preference at its default.
void reset_preferences();

}  // namespace vt::standin
