/*
 * Looks up a target's level by scanning all prefix directives linearly, and reports the most
 * verbose level any directive allows.
 */
#include "log/target_filter.h"

#include <algorithm>

namespace vt::log {

TargetFilter::TargetFilter(LevelFilter default_level,
                           std::vector<std::pair<std::string, LevelFilter>> target_levels)
    : default_level_(default_level), target_levels_(std::move(target_levels)) {}

LevelFilter TargetFilter::level_for(std::string_view target) const noexcept {
  LevelFilter level = default_level_;
  std::size_t longest = 0;
  bool matched = false;
  for (const auto& [prefix, filter] : target_levels_) {
    // The >= lets a later prefix of equal length replace an earlier one, and `matched` lets an
    // empty prefix override the default. For example, with "vt" Info and "vt_cef" Debug,
    // "vt_cef::window" gets Debug.
    if (target.starts_with(prefix) && (!matched || prefix.size() >= longest)) {
      matched = true;
      longest = prefix.size();
      level = filter;
    }
  }
  return level;
}

LevelFilter TargetFilter::max_level() const noexcept {
  LevelFilter highest = default_level_;
  for (const auto& entry : target_levels_)
    highest = std::max(highest, entry.second);
  return highest;
}

}  // namespace vt::log
