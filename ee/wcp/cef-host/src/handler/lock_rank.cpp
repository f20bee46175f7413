#include "handler/lock_rank.h"

#include "reporting/reporting.h"

namespace vt::cef_host::lock_rank {
namespace {

// Bit n set: the thread holds the lock of rank n.
thread_local unsigned held_ranks = 0;

constexpr unsigned bit(LockRank rank) noexcept {
  return 1U << static_cast<unsigned>(rank);
}

}  // namespace

void acquiring(LockRank rank) noexcept {
  // Any held rank at or above this one means the order is broken.
  if (held_ranks >= bit(rank))
    vt::platform::fatal_error("lock order violated");
  held_ranks |= bit(rank);
}

void released(LockRank rank) noexcept {
  held_ranks &= ~bit(rank);
}

bool held(LockRank rank) noexcept {
  return (held_ranks & bit(rank)) != 0;
}

void expect_not_held(LockRank rank) noexcept {
  if (held(rank))
    vt::platform::fatal_error("lock order violated");
}

}  // namespace vt::cef_host::lock_rank
