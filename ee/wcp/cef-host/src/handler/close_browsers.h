// Closing every browser of a sign-in.
#pragma once

#include "include/capi/cef_browser_capi.h"

namespace vt::cef_host {

class ClientState;

// Asks every browser listed in `state` to close, in list order, with force_close = 1. The
// entries stay listed: on_before_close removes them as they go, and the last removal ends the
// message loop. UI thread, without the state lock held.
void close_browsers(ClientState& state);

// Asks one browser to close (force_close = 1), if it has a host. Borrows `browser`. UI thread,
// without the state lock held.
void force_close(cef_browser_t& browser);

}  // namespace vt::cef_host
