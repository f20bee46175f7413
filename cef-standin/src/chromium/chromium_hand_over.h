// What Chromium hands to the operating system, as the stubs log it (chromium_hand_over_watch.h).
//
// In the framework a URL reaches the operating system only after the host's handlers let its
// navigation through (on_before_browse, on_before_resource_load, on_protocol_execution:
// affordance.h navigation_reached). Chromium under DevTools cannot hold such a navigation until
// the host has decided, so it asks xdg-settings while the host is still being asked. A hand-over
// of a scheme the host has been asked about is therefore the host's decision, already modelled;
// one of a scheme the host never saw, and anything opened through xdg-open, is an escape.
#pragma once

#include <set>
#include <string>

namespace vt::standin {

// One line of the hand-over log, decided and reported as an escape when the host had no say.
// The watch's thread (chromium_hand_over.cpp).
void on_hand_over(std::string line);

// At the cycle's end, when every question the host was asked is known: each scheme Chromium
// handed to the OS that the host never saw is an escape.
void report_unasked_hand_overs(const std::set<std::string>& checked,
                               const std::set<std::string>& asked);

}  // namespace vt::standin
