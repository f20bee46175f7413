// Which engine serves a cycle: VT_STANDIN_ENGINE, read at each cef_initialize ("scripted", the
// default, or "chromium" where the stand-in is built with it).
#pragma once

#include "engine.h"

namespace vt::standin {

// The engine VT_STANDIN_ENGINE names; the scripted one (and a fault) when that one is not
// available.
Engine& choose_engine();

}  // namespace vt::standin
