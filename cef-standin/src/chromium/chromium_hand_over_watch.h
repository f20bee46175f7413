// Follows the stubs' hand-over log (ChromiumLaunch::hand_over_log) as it grows, on a thread of
// its own: inotify says when it changed, each complete line goes to the handler.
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

}  // namespace vt::standin
