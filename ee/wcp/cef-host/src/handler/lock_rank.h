// Locks that know their place in the lock order.
//
// Every lock of the browser client has a rank; a thread may only take a lock whose rank is
// higher than every lock it already holds. Taking them the other way round (or taking one it
// already holds) is a broken invariant and stops the process with a report, instead of a
// deadlock that shows up once in a thousand sign-ins. The check is a few instructions on a
// thread-local mask, so it stays on in every build.
#pragma once

#include <mutex>

namespace vt::cef_host {

enum class LockRank : unsigned {
  client_state = 1,  // the ClientState lock
  result_slot = 2,   // the result slot's lock, inside the state lock when both are taken
};

namespace lock_rank {

// Records that the calling thread is about to take / has released a lock of `rank`; fatal when
// a lock of the same or a higher rank is already held.
void acquiring(LockRank rank) noexcept;
void released(LockRank rank) noexcept;

// Whether the calling thread holds a lock of `rank`.
bool held(LockRank rank) noexcept;

// Fatal if the calling thread holds a lock of `rank`.
void expect_not_held(LockRank rank) noexcept;

}  // namespace lock_rank

// A std::mutex with a rank; meets Lockable, so std::lock_guard / std::unique_lock work.
template <LockRank Rank>
class RankedMutex {
 public:
  RankedMutex() = default;
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock() noexcept {
    lock_rank::acquiring(Rank);
    mutex_.lock();
  }
  bool try_lock() noexcept {
    lock_rank::acquiring(Rank);
    if (mutex_.try_lock())
      return true;
    lock_rank::released(Rank);
    return false;
  }
  void unlock() noexcept {
    mutex_.unlock();
    lock_rank::released(Rank);
  }

 private:
  std::mutex mutex_;
};

}  // namespace vt::cef_host
