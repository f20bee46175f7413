// Per-target level filter: the longest matching target prefix decides.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/level.h"

namespace vt::log {

class TargetFilter {
 public:
  // `default_level` decides for targets no prefix matches. Prefixes compare as plain text, so
  // "abc" also matches "abcd::x". Of equally long prefixes the last one given wins.
  TargetFilter(LevelFilter default_level,
               std::vector<std::pair<std::string, LevelFilter>> target_levels);

  LevelFilter level_for(std::string_view target) const noexcept;
  bool passes(Level level, std::string_view target) const noexcept {
    return vt::log::passes(level, level_for(target));
  }
  // The most verbose filter among all directives.
  LevelFilter max_level() const noexcept;

 private:
  LevelFilter default_level_;
  std::vector<std::pair<std::string, LevelFilter>> target_levels_;
};

}  // namespace vt::log
