// The objects of one kind that live in the current framework cycle (cef_initialize to
// cef_shutdown), and what they looked like when the last cycle ended, for looks afterwards.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "object.h"

namespace vt::standin {

template <class T, class Info>
class LiveRegistry {
 public:
  void add(Ref<T> object) {
    std::lock_guard lock(mutex_);
    live_.push_back(std::move(object));
  }

  std::vector<Ref<T>> all() const {
    std::lock_guard lock(mutex_);
    return live_;
  }

  // The cycle ends: the live objects are handed out and the registry holds none.
  std::vector<Ref<T>> take_all() {
    std::vector<Ref<T>> taken;
    std::lock_guard lock(mutex_);
    taken.swap(live_);
    return taken;
  }

  void keep_last_cycle(std::vector<Info> infos) {
    std::lock_guard lock(mutex_);
    last_cycle_ = std::move(infos);
  }

  void forget_last_cycle() {
    std::lock_guard lock(mutex_);
    last_cycle_.clear();
  }

  // What the live objects look like now; while none lives, how the last cycle's looked.
  template <class InfoOf>
  std::vector<Info> infos(InfoOf info_of) const {
    std::vector<Ref<T>> live;
    {
      std::lock_guard lock(mutex_);
      if (live_.empty())
        return last_cycle_;
      live = live_;
    }
    std::vector<Info> out;
    out.reserve(live.size());
    for (const auto& object : live)
      out.push_back(info_of(*object));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Ref<T>> live_;
  std::vector<Info> last_cycle_;
};

}  // namespace vt::standin
