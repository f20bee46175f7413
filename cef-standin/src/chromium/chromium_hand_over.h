// What Chromium hands to the operating system, read from the stubs' hand-over log
// (ChromiumLaunch::hand_over_log) as it grows.
//
// In the framework a URL reaches the operating system only after the host's handlers let its
// navigation through (on_before_browse, on_before_resource_load, on_protocol_execution:
// affordance.h navigation_reached). Chromium under DevTools cannot hold such a navigation until
// the host has decided, so it asks xdg-settings while the host is still being asked. A hand-over
// of a scheme the host has been asked about is therefore the host's decision, already modelled;
// one of a scheme the host never saw, and anything opened through xdg-open, is an escape.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/expected.h"
#include "base/unique_fd.h"

namespace vt::standin {

class HandOverWatch {
 public:
  using LineHandler = std::function<void(std::string line)>;

  // Follows `log` from its current end; `on_line` runs on the watch's own thread for each
  // complete line appended.
  static vt::expected<std::unique_ptr<HandOverWatch>, std::string> start(
      const std::filesystem::path& log, LineHandler on_line);

  HandOverWatch(const HandOverWatch&) = delete;
  HandOverWatch& operator=(const HandOverWatch&) = delete;
  // Reads what is left, then stops the thread and joins it. Not on the watch's thread.
  ~HandOverWatch();

 private:
  HandOverWatch(vt::UniqueFd log, vt::UniqueFd changes, vt::UniqueFd stop_read,
                vt::UniqueFd stop_write, LineHandler on_line);
  void run();
  // Hands every complete line read so far to the handler.
  void read_lines();

  vt::UniqueFd log_;
  vt::UniqueFd changes_;  // inotify, the log modified
  vt::UniqueFd stop_read_;
  vt::UniqueFd stop_write_;
  LineHandler on_line_;
  std::string partial_;
  std::thread thread_;
};

// One line of the hand-over log, decided and reported as an escape when the host had no say.
// The watch's thread (chromium_hand_over.cpp).
void on_hand_over(std::string line);

}  // namespace vt::standin
