// How Chromium is started for the settings the host gave cef_initialize: its command line, its
// environment, and a private directory (HOME, TMPDIR and a stub xdg-settings) that lives as long
// as the launch.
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
  // Where Chromium's own output goes (its log file), empty for ours.
  const std::string& output() const { return output_; }
  // No display: Chromium runs headless and has no window of its own.
  bool headless() const { return headless_; }

 private:
  ChromiumLaunch() = default;

  std::filesystem::path private_dir_;
  std::filesystem::path profile_dir_;
  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::string output_;
  bool headless_ = false;
};

// The Chromium binary: VT_STANDIN_CHROMIUM, else Debian's.
std::string chromium_binary();

}  // namespace vt::standin
