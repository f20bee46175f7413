// The daemon's side of a call is arbitrary bytes: the client must end with a value or an error
// once the peer has closed, never crash or hang.
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "generated/sys_auth/codec.h"
#include "grpc/http2_connection.h"
#include "grpc/stubs.h"

namespace {

asio::awaitable<void> one_call(vt::platform::PipeStream stream, bool* finished) {
  vt::platform::Http2Connection connection(std::move(stream));
  auto handshake = co_await connection.handshake();
  if (handshake) {
    sys_auth::TokenAuthRequest request;
    request.set_token("t");
    auto raw = co_await connection.exchange(
        vt::platform::TOKEN_AUTH.path,
        vt::platform::frame_message(vt::platform::encode_message(request)),
        std::chrono::seconds(10));
    auto reply = vt::platform::interpret_reply(std::move(raw));
    if (reply) {
      auto decoded = vt::platform::decode_message<sys_auth::TokenAuthResponse>(
          {reinterpret_cast<const std::uint8_t*>(reply->message.data()), reply->message.size()});
      (void)decoded;
    } else if (reply.error().message().empty()) {
      std::abort();
    }
  }
  *finished = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return 0;
  // The whole answer is queued up front and the peer's side closed for writing, so the
  // client sees exactly these bytes followed by end of stream.
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::write(fds[1], data + sent, size - sent);
    if (n <= 0)
      break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);

  bool finished = false;
  {
    asio::io_context io(1);
    vt::platform::PipeStream stream(io);
    std::error_code ec;
    stream.assign(asio::local::stream_protocol(), fds[0], ec);
    if (ec)
      std::abort();
    asio::co_spawn(io, one_call(std::move(stream), &finished), asio::detached);
    io.run();
  }
  ::close(fds[1]);
  if (!finished)
    std::abort();
  return 0;
}
