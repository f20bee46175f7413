// The result slot: the result pipe handle, written to at most once.
//
// The slot holds the handle the credential provider gave us until the first write_result_once
// takes it out; from then on it is empty for good. That is the whole write-once rule, and it
// lives here rather than in the callers. A slot that still holds the handle when it is
// destroyed closes it without writing, so the credential provider reads end of file and no
// frame.
//
// Lock order: the slot lock ranks below the ClientState lock: a sign-in's slot is reached through
// ClientState::Locked::result_pipe(), with the state lock held. A launch refused before any
// sign-in state exists writes through a slot of its own, under the slot lock alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "handler/lock_rank.h"
#include "os/handle.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {

class ResultSlot {
 public:
  // Takes ownership of the result pipe handle.
  explicit ResultSlot(vt::os::OwnedHandle result_pipe) noexcept;
  ResultSlot(const ResultSlot&) = delete;
  ResultSlot& operator=(const ResultSlot&) = delete;
  ~ResultSlot();

  // True until the first write_result_once.
  bool holds_handle();

 private:
  friend void write_result_once(ResultSlot& slot, vt::platform::Outcome outcome,
                                std::string_view story);

  RankedMutex<LockRank::result_slot> mutex_;
  std::optional<vt::os::OwnedHandle> handle_;
};

// Writes the frame of `outcome` and closes the handle, if the slot still holds it; the slot is
// empty afterwards whatever happened. The sign-in's outcome line goes to the log first, at Info
// with target "vt_cef": `story`, or when empty what the outcome itself says (outcome_story). A
// failed write is logged once at Error (target "vt_cef::handler"). When the slot is already
// empty nothing is written, logged or closed. Any thread.
void write_result_once(ResultSlot& slot, vt::platform::Outcome outcome,
                       std::string_view story = {});

// "signed in as <user>", "cancelled" or "the sign-in failed: <text>".
std::string outcome_story(const vt::platform::Outcome& outcome);

}  // namespace vt::cef_host
