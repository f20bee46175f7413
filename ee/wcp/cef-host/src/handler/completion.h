// Ending the sign-in: one outcome through the result slot, then every browser closed.
#pragma once

#include <string_view>

#include "handler/client_state.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {

// The outcome lines of the two ways a sign-in is cancelled.
inline constexpr std::string_view PROVIDER_CANCELLED_STORY = "cancelled by the credential provider";
inline constexpr std::string_view WINDOW_CLOSED_STORY = "the user closed the sign-in window";

// Writes `outcome` through the result slot (only the first delivery of a sign-in writes, and
// logs the outcome line: `story`, or what the outcome says, with the sign-in's timeline), ends
// the daemon calls still in flight (their answers no longer matter), then releases the state
// lock it was handed and has every browser closed on the UI thread (run_on_ui_thread). Taking
// the lock by value keeps the closing, which takes that same lock, from ever running inside it.
// Any thread.
void deliver_outcome(ClientState::Locked locked, vt::platform::Outcome outcome,
                     std::string_view story = {});

// Has the daemon check the token of `completion_url` and delivers what it answered: the user
// name ("signed in as <user>"), "token validation failed" for a rejection ("token rejected by
// the daemon"), or the failure's text. The daemon call runs without the state lock, so a
// cancellation or the window closing meanwhile is never held up: whichever delivers first
// writes the frame, and the call then ends at once. IO thread.
void complete_sign_in(ClientState& state, std::string_view completion_url);

}  // namespace vt::cef_host
