// The DevTools protocol over Chromium's pipe: NUL-terminated JSON messages, commands answered by
// id, events dispatched to one handler. One reader thread reads the message pipe; commands may
// be sent from any thread. Replies and events are handled on the reader thread, so handlers must
// not block on anything that waits for a reply.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "chromium_process.h"

namespace vt::standin {

class CdpConnection {
 public:
  using Json = nlohmann::json;
  // The reply's "result", or nullopt with the error text.
  using Reply = std::function<void(const Json* result, const std::string& error)>;
  using EventHandler = std::function<void(const std::string& method, const Json& params,
                                          const std::string& session_id)>;
  using ClosedHandler = std::function<void()>;

  // Starts the reader thread on `process`'s message pipe. `on_closed` runs once on the reader
  // thread when the pipe ends (Chromium exited or was stopped).
  CdpConnection(ChromiumProcess process, EventHandler on_event, ClosedHandler on_closed);
  CdpConnection(const CdpConnection&) = delete;
  CdpConnection& operator=(const CdpConnection&) = delete;
  // Stops Chromium (see stop()).
  ~CdpConnection();

  // Sends a command (to the browser when `session_id` is empty). False when the pipe is gone.
  bool send(const std::string& method, Json params, const std::string& session_id = {},
            Reply on_reply = {});

  // Ends Chromium: asks it to close, waits up to `grace`, kills its process group, joins the
  // reader. Not on the reader thread.
  void stop(std::chrono::milliseconds grace);

  pid_t pid() const { return pid_; }
  // Replies are handled on this thread: waiting for one here would never end.
  bool on_reader_thread() const { return std::this_thread::get_id() == reader_.get_id(); }

 private:
  void read_loop();
  void dispatch(std::string_view text);

  const pid_t pid_;
  ChromiumProcess process_;
  EventHandler on_event_;
  ClosedHandler on_closed_;
  std::mutex write_mutex_;  // also guards next_id_, replies_ and the command descriptor
  int next_id_ = 1;
  std::map<int, Reply> replies_;
  bool stopped_ = false;
  std::thread reader_;
};

}  // namespace vt::standin
