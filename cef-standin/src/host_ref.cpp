/*
 * Keeps per-kind counts of held host references in one mutex-guarded map that is allocated once
 * and never freed.
 */
#include "host_ref.h"

#include <mutex>

#include "standin/control.h"

namespace vt::standin {
namespace {

struct HostCounts {
  std::mutex mutex;
  std::map<std::string, int> by_kind;
};

HostCounts& counts() {
  static auto* instance = new HostCounts;
  return *instance;
}

}  // namespace

void count_host_reference(const char* kind, int delta) {
  auto& c = counts();
  std::lock_guard lock(c.mutex);
  auto& n = c.by_kind[kind];
  n += delta;
  // A count back at zero drops its kind, so the snapshot lists only kinds still held.
  if (n == 0) {
    c.by_kind.erase(kind);
  }
}

std::map<std::string, int> held_host_references() {
  auto& c = counts();
  std::lock_guard lock(c.mutex);
  return c.by_kind;
}

}  // namespace vt::standin
