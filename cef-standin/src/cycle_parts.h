// What one framework cycle (cef_initialize .. cef_shutdown) starts beyond the context's threads.
#pragma once

#include <span>

#include "context.h"

namespace vt::standin {

// Browsers, windows and the engine, in the order they start (they end in reverse: the engine
// first, while the windows and browsers it shows are still listed).
std::span<const CyclePart> cycle_parts();

}  // namespace vt::standin
