#pragma once

#include <memory>

#include "log/sink.h"

namespace vt::log {

// Writes every record to standard error in spdlog's layout, the target in place of the logger
// name; coloured when standard error is a colour terminal. Serialises its own writes.
std::unique_ptr<Sink> make_terminal_sink();

}  // namespace vt::log
