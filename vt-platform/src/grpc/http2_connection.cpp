#include "grpc/http2_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cstring>

#include "grpc/message_compression.h"

namespace vt::platform {
namespace {

// Response headers and trailers of a unary gRPC answer are a few hundred bytes; this bounds what a
// hostile peer can make us keep (nghttp2 itself accepts header blocks of any length).
constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

// nghttp2 decodes no header field whose name or value is longer than this (its HPACK decoder's
// NGHTTP2_HD_MAX_NV) and ends the connection with COMPRESSION_ERROR instead. A working HPACK
// encoder gives it no other reason to, so that error is read as such a field.
constexpr std::size_t MAX_HEADER_FIELD_BYTES = 65536;

// One read takes whatever the endpoint holds, up to a whole answer at its largest; only what a
// read fills is ever touched.
constexpr std::size_t READ_BUFFER_BYTES = MAX_RESPONSE_MESSAGE_BYTES + 5;

constexpr std::string_view SCHEME = "http";
constexpr std::string_view AUTHORITY = ":123";

nghttp2_nv header(std::string_view name, std::string_view value) {
  return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
                    value.size(), NGHTTP2_NV_FLAG_NO_COPY_NAME | NGHTTP2_NV_FLAG_NO_COPY_VALUE};
}

}  // namespace

std::string grpc_timeout_value(std::chrono::milliseconds timeout) {
  // At most eight digits per unit; past that, whole seconds (rounded up, so never shorter).
  constexpr long long MAX_DIGITS_VALUE = 99'999'999;
  const long long ms = std::max<long long>(timeout.count(), 0);
  if (ms <= MAX_DIGITS_VALUE)
    return fmt::format("{}m", ms);
  return fmt::format("{}S", std::min((ms + 999) / 1000, MAX_DIGITS_VALUE));
}

std::string Http2Connection::LinkFailure::text() const {
  return io ? io->message() : detail;
}

Http2Connection::Http2Connection(PipeStream stream)
    : stream_(std::move(stream)),
      read_buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(READ_BUFFER_BYTES)) {
  nghttp2_session_callbacks* callbacks = nullptr;
  if (nghttp2_session_callbacks_new(&callbacks) != 0) {
    setup_error_ = "out of memory";
    return;
  }
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &on_frame_recv);
  nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &on_frame_send);
  nghttp2_session_callbacks_set_on_invalid_frame_recv_callback(callbacks, &on_invalid_frame_recv);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &on_data_chunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_stream_close);
  const int rv = nghttp2_session_client_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  if (rv != 0) {
    session_ = nullptr;
    setup_error_ = nghttp2_strerror(rv);
    return;
  }
  // Server push has no place in gRPC. The windows take the largest answer; everything else keeps
  // the protocol defaults.
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, RECEIVE_WINDOW_BYTES},
  };
  if (const int sv =
          nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
      sv != 0) {
    setup_error_ = nghttp2_strerror(sv);
    return;
  }
  // The connection's window has no setting: a WINDOW_UPDATE right after our SETTINGS widens it.
  if (const int wv = nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0,
                                                           RECEIVE_WINDOW_BYTES);
      wv != 0) {
    setup_error_ = nghttp2_strerror(wv);
  }
}

Http2Connection::~Http2Connection() {
  if (session_)
    nghttp2_session_del(session_);
}

asio::awaitable<vt::expected<void, ConnectFailure>> Http2Connection::handshake() {
  if (setup_error_) {
    co_return vt::unexpected(ConnectFailure{ConnectFailure::Stage::handshake, {}, *setup_error_});
  }
  co_return vt::expected<void, ConnectFailure>{};
}

std::optional<std::string> Http2Connection::not_ready_reason() const {
  if (setup_error_)
    return *setup_error_;
  if (goaway_received_) {
    return fmt::format("connection is going away (GOAWAY with error code {})", goaway_error_);
  }
  if (stream_id_ != -1)
    return std::string("connection already carried its call");
  if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) {
    return std::string("connection is closed");
  }
  return std::nullopt;
}

asio::awaitable<RawReply> Http2Connection::exchange(std::string_view path, std::string framed_body,
                                                    std::chrono::milliseconds timeout) {
  request_body_ = std::move(framed_body);
  request_sent_ = 0;
  const std::string grpc_timeout = grpc_timeout_value(timeout);
  const nghttp2_nv headers[] = {
      header(":method", "POST"),
      header(":scheme", SCHEME),
      header(":path", path),
      header(":authority", AUTHORITY),
      header("te", "trailers"),
      header("content-type", "application/grpc"),
      header("grpc-timeout", grpc_timeout),
      header("grpc-accept-encoding", ACCEPTED_MESSAGE_ENCODINGS),
  };
  nghttp2_data_provider body{};
  body.read_callback = &read_request_body;
  stream_id_ = nghttp2_submit_request(session_, nullptr, headers, std::size(headers), &body, this);
  if (stream_id_ < 0) {
    RawReply failed;
    failed.lost_connection = nghttp2_strerror(stream_id_);
    co_return failed;
  }
  if (auto failure = co_await pump()) {
    reply_.lost_connection = failure->text();
    if (!daemon_spoke_) {
      failed_before_daemon_spoke_ =
          ConnectFailure{ConnectFailure::Stage::handshake, failure->io, failure->detail};
    }
  }
  co_return std::move(reply_);
}

asio::awaitable<std::optional<Http2Connection::LinkFailure>> Http2Connection::pump() {
  for (;;) {
    // Checked before writing: what the session still has queued once the answer is in (a
    // SETTINGS ack, a window update) is of no use to a connection about to close.
    if (stream_closed_)
      co_return std::nullopt;
    output_.clear();
    for (;;) {
      const std::uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0)
        co_return LinkFailure{{}, nghttp2_strerror(static_cast<int>(n))};
      if (n == 0)
        break;
      output_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    }
    if (!output_.empty()) {
      std::error_code ec;
      co_await asio::async_write(stream_, asio::buffer(output_),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec)
        co_return LinkFailure{IoError::from_os(ec), {}};
    }
    // We reset the stream ourselves (an answer over a limit, or one that broke HTTP/2) and the
    // reset has just gone out: the daemon owes us nothing more on it.
    if (stream_closed_)
      co_return std::nullopt;
    if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) {
      co_return LinkFailure{{}, "HTTP/2 session ended"};
    }

    std::error_code ec;
    const std::size_t n =
        co_await stream_.async_read_some(asio::buffer(read_buffer_.get(), READ_BUFFER_BYTES),
                                         asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) {
      co_return LinkFailure{
          IoError::make(IoErrorKind::unexpected_eof, "connection closed by the daemon"), {}};
    }
    if (ec)
      co_return LinkFailure{IoError::from_os(ec), {}};
    const ssize_t rv = nghttp2_session_mem_recv(session_, read_buffer_.get(), n);
    if (rv < 0)
      co_return LinkFailure{{}, nghttp2_strerror(static_cast<int>(rv))};
  }
}

int Http2Connection::on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  self->daemon_spoke_ = true;
  switch (frame->hd.type) {
    case NGHTTP2_GOAWAY:
      self->goaway_received_ = true;
      self->goaway_error_ = frame->goaway.error_code;
      break;
    case NGHTTP2_HEADERS:
      if (frame->hd.stream_id == self->stream_id_ && frame->headers.cat == NGHTTP2_HCAT_HEADERS) {
        self->reply_.trailers_seen = true;
      }
      break;
    case NGHTTP2_RST_STREAM:
      if (frame->hd.stream_id == self->stream_id_)
        self->reply_.reset_by_daemon = true;
      break;
    default:
      break;
  }
  return 0;
}

int Http2Connection::on_frame_send(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  // A limit's reset has its reason already.
  if (self->reply_.oversized || self->reply_.unreadable)
    return 0;
  const bool own_reset =
      frame->hd.type == NGHTTP2_RST_STREAM && frame->hd.stream_id == self->stream_id_;
  // nghttp2 gives up on a header block it cannot decode for the whole connection, sometimes
  // resetting the stream first.
  const bool header_block_refused =
      (own_reset && frame->rst_stream.error_code == NGHTTP2_COMPRESSION_ERROR) ||
      (frame->hd.type == NGHTTP2_GOAWAY && frame->goaway.error_code == NGHTTP2_COMPRESSION_ERROR);
  if (header_block_refused) {
    self->reply_.unreadable =
        fmt::format("header field larger than {} bytes", MAX_HEADER_FIELD_BYTES);
  } else if (own_reset) {
    // nghttp2's own reset, of an answer that broke HTTP/2.
    self->reply_.unreadable =
        self->invalid_frame_
            ? *self->invalid_frame_
            : fmt::format("HTTP/2 error {}", nghttp2_http2_strerror(frame->rst_stream.error_code));
  }
  return 0;
}

int Http2Connection::on_invalid_frame_recv(nghttp2_session*, const nghttp2_frame* frame,
                                           int lib_error_code, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  if (frame->hd.stream_id != self->stream_id_ || self->invalid_frame_)
    return 0;
  // nghttp2's texts begin with a capital letter; ours continue a sentence.
  std::string text = nghttp2_strerror(lib_error_code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  self->invalid_frame_ = std::move(text);
  return 0;
}

int Http2Connection::on_header(nghttp2_session* session, const nghttp2_frame* frame,
                               const std::uint8_t* name, std::size_t name_len,
                               const std::uint8_t* value, std::size_t value_len, std::uint8_t,
                               void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  if (frame->hd.type != NGHTTP2_HEADERS || frame->hd.stream_id != self->stream_id_)
    return 0;
  self->header_bytes_ += name_len + value_len;
  if (self->header_bytes_ > MAX_HEADER_BYTES) {
    self->reply_.oversized = fmt::format("response headers larger than {} bytes", MAX_HEADER_BYTES);
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_CANCEL);
    return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  }
  const std::string_view key(reinterpret_cast<const char*>(name), name_len);
  const std::string_view text(reinterpret_cast<const char*>(value), value_len);
  if (key == ":status") {
    int status = 0;
    for (char c : text)
      status = (c >= '0' && c <= '9' && status < 1000) ? status * 10 + (c - '0') : 1000;
    self->reply_.http_status = status;
    return 0;
  }
  if (key.starts_with(':'))
    return 0;
  auto& block =
      frame->headers.cat == NGHTTP2_HCAT_HEADERS ? self->reply_.trailers : self->reply_.headers;
  block.emplace_back(key, text);
  return 0;
}

int Http2Connection::on_data_chunk(nghttp2_session* session, std::uint8_t, std::int32_t stream_id,
                                   const std::uint8_t* data, std::size_t len, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  if (stream_id != self->stream_id_ || self->reply_.oversized)
    return 0;
  // One message and its 5-byte prefix; anything beyond cannot be a valid unary answer.
  if (self->reply_.body.size() + len > MAX_RESPONSE_MESSAGE_BYTES + 5) {
    self->reply_.oversized = oversized_message_text(MAX_RESPONSE_MESSAGE_BYTES);
    self->reply_.body.clear();
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_CANCEL);
    return 0;
  }
  std::string& body = self->reply_.body;
  const bool length_was_unknown = body.size() < 5;
  body.append(reinterpret_cast<const char*>(data), len);
  // Room for the whole message once its prefix tells its length: a large answer then grows in
  // place instead of being copied into ever larger (and freshly faulted-in) buffers.
  if (length_was_unknown && body.size() >= 5) {
    body.reserve(5 +
                 std::min<std::size_t>(declared_message_length(body), MAX_RESPONSE_MESSAGE_BYTES));
  }
  return 0;
}

int Http2Connection::on_stream_close(nghttp2_session*, std::int32_t stream_id,
                                     std::uint32_t error_code, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  if (stream_id != self->stream_id_)
    return 0;
  self->stream_closed_ = true;
  self->reply_.reset_code = error_code;
  return 0;
}

ssize_t Http2Connection::read_request_body(nghttp2_session*, std::int32_t, std::uint8_t* buf,
                                           std::size_t length, std::uint32_t* data_flags,
                                           nghttp2_data_source*, void* user) {
  auto* self = static_cast<Http2Connection*>(user);
  const std::size_t left = self->request_body_.size() - self->request_sent_;
  const std::size_t n = std::min(left, length);
  std::memcpy(buf, self->request_body_.data() + self->request_sent_, n);
  self->request_sent_ += n;
  if (self->request_sent_ == self->request_body_.size())
    *data_flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

}  // namespace vt::platform
