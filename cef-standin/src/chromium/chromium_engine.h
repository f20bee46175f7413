// The chromium engine: Debian's Chromium driven over the DevTools pipe. Chromium starts at
// cef_initialize and ends at cef_shutdown (or when it exits on its own, which closes every
// browser). Each browser of the stand-in is one page target; every request Chromium sends is
// paused and goes through the host's resource-request handler first.
#pragma once

#include "engine.h"

namespace vt::standin {

Engine& chromium_engine();

}  // namespace vt::standin
