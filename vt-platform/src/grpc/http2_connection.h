// One HTTP/2 client connection (nghttp2) over the daemon stream, carrying one gRPC call at a time.
//
// Caller-driven I/O: the call writes what the session has queued, then reads and feeds the
// session until its stream has closed. Only the coroutine that owns the connection touches it; it
// runs on the call's private io_context. Closing: the destructor drops the session and the stream
// closes the endpoint connection.
#pragma once

#include <nghttp2/nghttp2.h>

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "grpc/connect_failure.h"
#include "grpc/grpc_wire.h"
#include "net/client/pipe_client.h"

namespace vt::platform {

// Our flow-control window, the stream's (SETTINGS_INITIAL_WINDOW_SIZE) and the connection's (a
// WINDOW_UPDATE after our SETTINGS): the largest answer we take, its 5-byte prefix included, fits,
// so the daemon sends it whole without waiting for us. With the protocol's 64 KiB windows it
// stopped for a WINDOW_UPDATE round trip every few dozen KiB.
inline constexpr std::int32_t RECEIVE_WINDOW_BYTES = MAX_RESPONSE_MESSAGE_BYTES + 5;

// The "grpc-timeout" header value for `timeout`: milliseconds ("120000m"), or whole seconds
// when the milliseconds need more than the eight digits the protocol allows.
std::string grpc_timeout_value(std::chrono::milliseconds timeout);

class Http2Connection {
 public:
  // Takes ownership of the connected stream.
  explicit Http2Connection(PipeStream stream);
  ~Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;

  // Queues the connection preface and our SETTINGS. They go out in the same write as the first
  // request, and the daemon's SETTINGS arrive with its answer: HTTP/2 lets a client send
  // requests right after its preface, and one write wakes the daemon once instead of twice.
  asio::awaitable<vt::expected<void, ConnectFailure>> handshake();

  // Why no request can be sent now (GOAWAY received, session over), or nothing when one can.
  std::optional<std::string> not_ready_reason() const;

  // One request on a new stream: POST `path` with `framed_body` (already gRPC-framed) and
  // END_STREAM, telling the daemon the call's `timeout` ("grpc-timeout") and the encodings it may
  // compress its answer in ("grpc-accept-encoding"). Runs until the stream closes (our own reset
  // of an answer we cannot take included) or the connection fails; the caller's io_context
  // enforces the deadline.
  asio::awaitable<RawReply> exchange(std::string_view path, std::string framed_body,
                                     std::chrono::milliseconds timeout);

  // Set when the connection failed before the daemon sent a single frame: then the daemon never
  // took part in HTTP/2, and the failure belongs to setting the channel up.
  const std::optional<ConnectFailure>& failed_before_daemon_spoke() const {
    return failed_before_daemon_spoke_;
  }

 private:
  struct LinkFailure {
    std::optional<IoError> io;
    std::string detail;
    std::string text() const;
  };

  // Writes what is queued and reads until the stream in flight has closed.
  asio::awaitable<std::optional<LinkFailure>> pump();

  static int on_frame_recv(nghttp2_session* session, const nghttp2_frame* frame, void* self);
  static int on_frame_send(nghttp2_session* session, const nghttp2_frame* frame, void* self);
  static int on_invalid_frame_recv(nghttp2_session* session, const nghttp2_frame* frame,
                                   int lib_error_code, void* self);
  static int on_header(nghttp2_session* session, const nghttp2_frame* frame,
                       const std::uint8_t* name, std::size_t name_len, const std::uint8_t* value,
                       std::size_t value_len, std::uint8_t flags, void* self);
  static int on_data_chunk(nghttp2_session* session, std::uint8_t flags, std::int32_t stream_id,
                           const std::uint8_t* data, std::size_t len, void* self);
  static int on_stream_close(nghttp2_session* session, std::int32_t stream_id,
                             std::uint32_t error_code, void* self);
  static ssize_t read_request_body(nghttp2_session* session, std::int32_t stream_id,
                                   std::uint8_t* buf, std::size_t length, std::uint32_t* data_flags,
                                   nghttp2_data_source* source, void* self);

  PipeStream stream_;
  nghttp2_session* session_ = nullptr;
  std::optional<std::string> setup_error_;
  // Not value-initialised: a small answer touches only the little of it that it fills.
  std::unique_ptr<std::uint8_t[]> read_buffer_;
  std::string output_;

  bool daemon_spoke_ = false;  // any frame received
  std::optional<ConnectFailure> failed_before_daemon_spoke_;
  bool goaway_received_ = false;
  std::uint32_t goaway_error_ = 0;

  // The stream in flight.
  std::int32_t stream_id_ = -1;
  bool stream_closed_ = false;
  std::string request_body_;
  std::size_t request_sent_ = 0;
  std::size_t header_bytes_ = 0;
  // Why nghttp2 found a frame of the stream invalid, for the reset it sends.
  std::optional<std::string> invalid_frame_;
  RawReply reply_;
};

}  // namespace vt::platform
