// A daemon that answers with HTTP/2 frames a test writes by hand, for answers no gRPC server gives
// (a stream reset before any answer, a header field HTTP/2 forbids). On a Unix socket, for one
// connection: once the client's first bytes are in it writes its frames, then keeps the
// connection open until the client closes it, so a call that waits for more waits in vain.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"

namespace vt::platform::testing {

// One HTTP/2 frame: the 9-byte header (payload length, type, flags, stream) and the payload.
std::string http2_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream_id,
                        std::string_view payload = {});

// What every answer begins with: the server's (empty) SETTINGS.
std::string http2_server_preface();

class RawHttp2Peer {
 public:
  // Listens on `socket_path` (replacing a stale socket file) and serves on a thread of its own.
  RawHttp2Peer(std::string socket_path, std::string frames);
  // Closes the connection if the client has not, and removes the socket file.
  ~RawHttp2Peer();
  RawHttp2Peer(const RawHttp2Peer&) = delete;
  RawHttp2Peer& operator=(const RawHttp2Peer&) = delete;

 private:
  void serve();

  std::string socket_path_;
  std::string frames_;
  vt::UniqueFd listener_;
  std::mutex mutex_;
  bool stopping_ = false;    // under mutex_
  vt::UniqueFd connection_;  // under mutex_; set once, closed only by the destructor
  std::thread thread_;
};

}  // namespace vt::platform::testing
