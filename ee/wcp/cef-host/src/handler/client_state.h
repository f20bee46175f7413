// ClientState: the one record behind the browser client.
//
// Shared (std::shared_ptr, atomic count) by the client and every handler built from it, the
// control-pipe watcher and each posted close task. It holds the header token, the browsers
// that exist and the result slot, so that whichever of them ends the sign-in first writes the
// only result and has the browsers closed.
//
// Threads: the framework's UI thread (life-span callbacks, close tasks), its IO thread
// (resource-request callbacks, the completion) and the control-pipe watcher. They are
// serialised by the state lock; every field is reachable only through a Locked guard.
//
// Lock order: state lock, then the result slot's lock. The slot is reachable only through
// Locked, and both locks are ranked (handler/lock_rank.h), so the reverse order cannot be
// written without the process stopping at once.
//
// When the last reference goes, the browser references are released and a result pipe handle
// still in the slot is closed without a frame.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "include/capi/cef_browser_capi.h"

#include "cef_util/cef_ref.h"
#include "handler/lock_rank.h"
#include "handler/result_slot.h"
#include "handler/sign_in_timeline.h"
#include "os/handle.h"

namespace vt::cef_host {

class ClientState {
 public:
  // The state lock, held. Move-only; releases the lock when destroyed or on unlock(). Keep it
  // in a local for the span of one operation: nothing reached through it may outlive it.
  class Locked {
   public:
    Locked(Locked&&) noexcept = default;
    Locked& operator=(Locked&&) noexcept = default;
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() = default;

    // Set once the daemon answered the start (set_header_token), never changed afterwards.
    const std::string& header_token() const noexcept { return state_->header_token_; }
    // The browsers the framework reported as created and not yet closed, in creation order;
    // one reference held per entry.
    std::vector<CefRef<cef_browser_t>>& browsers() noexcept { return state_->browsers_; }
    ResultSlot& result_pipe() noexcept { return state_->result_pipe_; }
    SignInTimeline& timeline() noexcept { return state_->timeline_; }
    // Non-owning: yields the record only while some owner still holds it.
    const std::weak_ptr<ClientState>& self_ref() const noexcept { return state_->self_ref_; }

    // Set once the daemon has answered the start of the sign-in; empty before.
    void set_header_token(std::string header_token) {
      state_->header_token_ = std::move(header_token);
    }
    // The sign-in is over: daemon calls still waiting for an answer end now.
    void end_daemon_calls() noexcept { state_->daemon_calls_.request_stop(); }

    // Releases the lock early; the guard is unusable afterwards.
    void unlock() noexcept { lock_.unlock(); }

   private:
    friend class ClientState;
    explicit Locked(ClientState& state) : state_(&state), lock_(state.mutex_) {}

    ClientState* state_;
    std::unique_lock<RankedMutex<LockRank::client_state>> lock_;
  };

  ClientState(const ClientState&) = delete;
  ClientState& operator=(const ClientState&) = delete;
  ~ClientState();

  // Takes the state lock (waits for it). Any thread.
  [[nodiscard]] Locked lock() { return Locked(*this); }

  // Requested once an outcome was delivered; daemon calls made for this sign-in pass it on so
  // that they end then. Needs no lock. Any thread.
  std::stop_token daemon_calls_stop() const noexcept { return daemon_calls_.get_token(); }

 private:
  friend std::shared_ptr<ClientState> make_client_state(std::string header_token,
                                                        vt::os::OwnedHandle result_pipe);
  ClientState(std::string header_token, vt::os::OwnedHandle result_pipe) noexcept;

  RankedMutex<LockRank::client_state> mutex_;
  // Guarded by mutex_.
  std::string header_token_;
  std::vector<CefRef<cef_browser_t>> browsers_;
  ResultSlot result_pipe_;
  SignInTimeline timeline_;
  // Written once before the record is shared, then only read.
  std::weak_ptr<ClientState> self_ref_;
  // Thread-safe on its own.
  std::stop_source daemon_calls_;
};

// A new record: header token moved in, no browsers, self_ref pointing at itself, the result
// slot holding `result_pipe`. Starts nothing.
std::shared_ptr<ClientState> make_client_state(std::string header_token,
                                               vt::os::OwnedHandle result_pipe);

}  // namespace vt::cef_host
