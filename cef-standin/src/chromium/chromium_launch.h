// How Chromium is started for the settings the host gave cef_initialize: its command line, its
// environment, and a private directory (HOME, TMPDIR, stubs of xdg-settings and xdg-open that log
// what Chromium hands to the operating system) that lives as long as the launch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "standin/control.h"

namespace vt::standin {

// Chromium's window until the engine sizes it as the window object it shows.
inline constexpr int kLaunchWindowWidth = 800;
inline constexpr int kLaunchWindowHeight = 600;

class ChromiumLaunch {
 public:
  // Makes the private directory. `settings` may be null (defaults).
  static vt::expected<ChromiumLaunch, std::string> prepare(const RecordedSettings* settings);

  ChromiumLaunch(ChromiumLaunch&& other) noexcept;
  ChromiumLaunch& operator=(ChromiumLaunch&&) = delete;
  ~ChromiumLaunch();  // removes the private directory

  const std::vector<std::string>& argv() const { return argv_; }
  const std::vector<std::string>& env() const { return env_; }
  const std::filesystem::path& profile_dir() const { return profile_dir_; }
  // The file the stubs append a line to for each hand-over to the operating system:
  // "check <scheme>" (Chromium is about to hand over a URL of that scheme) or "open <argument>".
  const std::filesystem::path& hand_over_log() const { return hand_over_log_; }
  // Where Chromium's own output goes (its log file), empty for ours.
  const std::string& output() const { return output_; }
  // No display: Chromium runs headless and has no window of its own.
  bool headless() const { return headless_; }

 private:
  ChromiumLaunch() = default;

  std::filesystem::path private_dir_;
  std::filesystem::path profile_dir_;
  std::filesystem::path hand_over_log_;
  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::string output_;
  bool headless_ = false;
};

// The Chromium binary: VT_STANDIN_CHROMIUM, else Debian's.
std::string chromium_binary();

}  // namespace vt::standin
