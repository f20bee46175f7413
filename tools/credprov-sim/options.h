// Command line of vt-credprov-sim.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace vt::credprov_sim {

using Seconds = std::chrono::duration<double>;

struct SimOptions {
  std::optional<std::string> host;  // empty: vt_cef found by default_host_path()
  std::optional<std::string> login_hint;
  bool cancel_pipe = true;
  std::optional<Seconds> cancel_after;
  std::optional<Seconds> close_control_after;
  std::optional<Seconds> timeout;
  // How long the host may take to end after the watchdog cancelled before it is killed.
  Seconds kill_after{5.0};
  bool json = false;
  bool print_bytes = false;  // also show every byte read from the result pipe, as hex
  bool help = false;
  bool version = false;
  std::vector<std::string> host_args;  // everything after "--"
};

// `args` excludes the program name. The error is a one-line reason for a usage mistake.
vt::expected<SimOptions, std::string> parse_options(std::span<const std::string_view> args);

std::string_view usage_text();

}  // namespace vt::credprov_sim
