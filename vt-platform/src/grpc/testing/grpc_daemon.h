// A gRPC C++ server on a Unix socket (or loopback TCP) that answers sys_auth calls as a handler
// scripts them, for tests and the development daemon. It works on raw message bytes (generic
// service), so it can answer with anything, malformed bodies included.
//
// It accepts connections itself and hands each to the gRPC server, so it can count them, see
// them closed, cut them mid-call and keep its listener busy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace grpc {
class Server;
class CallbackGenericService;
}  // namespace grpc

namespace vt::platform::testing {

struct ReceivedCall {
  std::string method;     // the request path, "/sys_auth.SystemAuthToken/TokenAuth"
  std::string authority;  // :authority
  std::string body;       // the request message bytes
  // What the client's "grpc-timeout" left of its deadline when the call arrived; none without.
  std::optional<std::chrono::milliseconds> timeout;
};

using MetadataList = std::vector<std::pair<std::string, std::string>>;

enum class Compression { none, deflate, gzip };

struct Answer {
  int status_code = 0;  // gRPC code; 0 is OK
  std::string status_message;
  std::optional<std::string> body;  // the response message bytes, when one is sent
  MetadataList initial_metadata;    // sent with the response headers
  MetadataList trailing_metadata;   // sent with the status
  // The server's compression for the call; it compresses a message when that makes it smaller.
  Compression compression = Compression::none;
  std::chrono::milliseconds delay{0};
  bool never_answer = false;    // leave the call open until the server stops
  bool cut_connection = false;  // send the answer's headers, then shut the connection down
};

class GrpcDaemon {
 public:
  using Handler = std::function<Answer(const ReceivedCall&)>;

  // How connections reach the server: through our own accept loop (counted, observable, can be
  // held busy), or straight through gRPC's own listener (the server at its own speed).
  enum class Listener { own, grpc };

  // Listens on `socket_path` (replacing a stale socket file) and serves on its own threads.
  GrpcDaemon(std::string socket_path, Handler handler, Listener listener = Listener::own);

  // Serves on a listening Unix socket made by someone else (systemd's socket unit), which it
  // takes over; the socket file stays, as it belongs to its maker.
  struct InheritedListener {
    int fd;
  };
  GrpcDaemon(InheritedListener listener, Handler handler);

  // Listens on TCP at "HOST:PORT" (port 0: a free one) through gRPC's own listener, for peers
  // that cannot reach a Unix socket (a host running under Wine, behind a pipe relay).
  struct TcpAddress {
    std::string host_port;
  };
  GrpcDaemon(TcpAddress address, Handler handler);
  ~GrpcDaemon();
  GrpcDaemon(const GrpcDaemon&) = delete;
  GrpcDaemon& operator=(const GrpcDaemon&) = delete;

  const std::string& socket_path() const { return socket_path_; }
  // The bound TCP port; 0 on a Unix socket.
  int tcp_port() const { return tcp_port_; }

  // Keeps the listener's backlog full so that new clients find it busy, until release_busy().
  void hold_busy();
  void release_busy();

  // Cancels open calls, stops serving and closes every connection. Idempotent.
  void stop();

  // The calls so far, in arrival order (none once stop_keeping_calls() has been called).
  std::vector<ReceivedCall> calls() const;
  // Drops the history and keeps none from now on, for a server that runs for days (the
  // development daemon); wait_for_calls still counts.
  void stop_keeping_calls();
  std::size_t connection_count() const;
  // True when the client side of connection `index` (in accept order) has been closed.
  bool client_closed(std::size_t index) const;
  // Blocks until at least `n` calls have arrived.
  void wait_for_calls(std::size_t n) const;

  // Used by the server's reactors.
  Answer handle(ReceivedCall call);
  void cut_connections();

 private:
  void start_server(bool grpc_listens);
  void start_accepting();
  void accept_loop();
  // Closes the watch of every connection its client has closed (entry -1). Under mutex_.
  void forget_closed_connections();

  std::string socket_path_;
  int tcp_port_ = 0;
  bool owns_socket_file_ = true;
  Handler handler_;
  std::unique_ptr<grpc::CallbackGenericService> service_;
  std::unique_ptr<grpc::Server> server_;
  vt::UniqueFd listener_;
  vt::UniqueFd wake_read_;  // the accept loop's wake-up pipe
  vt::UniqueFd wake_write_;
  std::vector<vt::UniqueFd> busy_fillers_;
  std::thread acceptor_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> busy_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedCall> calls_;
  std::size_t call_count_ = 0;
  bool keep_calls_ = true;
  // Duplicates of the accepted sockets, for observation; empty once seen closed.
  std::vector<vt::UniqueFd> connection_watch_;
};

}  // namespace vt::platform::testing
