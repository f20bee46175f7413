// The scripted engine: no page is rendered. A navigation is decided by the host's handlers and
// then the page script runs; the fetch step loads the page over HTTP(S) (http_fetch.h), each
// redirect going through the handlers first. The window is the desktop model's.
#pragma once

#include "engine.h"

namespace vt::standin {

Engine& scripted_engine();

}  // namespace vt::standin
