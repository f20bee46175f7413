/*
 * Connects to the daemon's Unix stream socket. The resolved name must be an absolute path that
 * fits sockaddr_un. A non-blocking connect is retried while the backlog is full and the limits
 * allow. The peer's uid is then checked before the descriptor is handed to an asio socket on the
 * caller's executor. UniqueFd owns the descriptor until assign succeeds, so every early return
 * closes it.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/this_coro.hpp>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "net/client/peer_identity.h"
#include "net/client/pipe_client.h"

namespace vt::platform {
namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

vt::expected<sockaddr_un, IoError> socket_address(const std::string& path) {
  // Relative names would depend on the working directory of whoever starts us.
  if (path.empty() || path.front() != '/') {
    return vt::unexpected(IoError::make(IoErrorKind::unsupported, "not an absolute socket path"));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero-initialised sun_path stays NUL-terminated only when the path is shorter than it; e.g.
  // "/" plus 200 bytes is 201 bytes and is rejected. An embedded NUL would cut the path short.
  if (path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    return vt::unexpected(IoError::make(IoErrorKind::invalid_input, "socket path too long"));
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// One connect attempt; EAGAIN when the listener's backlog is full.
vt::expected<vt::UniqueFd, std::error_code> connect_once(const sockaddr_un& address) {
  // Non-blocking, so a full backlog fails at once with EAGAIN instead of blocking the coroutine's
  // thread.
  vt::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd)
    return vt::unexpected(last_error());
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    return vt::unexpected(last_error());
  return fd;
}

}  // namespace

asio::awaitable<vt::expected<PipeStream, IoError>> connect_pipe_client(const PlatformString& name,
                                                                       const CallLimits& limits) {
  const auto address = socket_address(name.resolve());
  if (!address)
    co_return vt::unexpected(address.error());

  auto connected = connect_once(*address);
  // Every slot of the listener's backlog is taken: try again while the limits allow.
  while (!connected && connected.error() == std::errc::resource_unavailable_try_again) {
    // With default limits there is no deadline and no stop state, so this retries until a slot
    // frees.
    if (!co_await wait_before_retry(limits)) {
      co_return vt::unexpected(IoError::from_os(std::make_error_code(std::errc::timed_out)));
    }
    connected = connect_once(*address);
  }
  if (!connected)
    co_return vt::unexpected(IoError::from_os(connected.error()));

  vt::UniqueFd fd = std::move(*connected);
  if (auto refused = check_daemon_identity(fd.get()))
    co_return vt::unexpected(*refused);
  PipeStream stream(co_await asio::this_coro::executor);
  std::error_code ec;
  // On success the stream owns the descriptor, so take() below releases it from fd to avoid a
  // second close.
  stream.assign(asio::local::stream_protocol(), fd.get(), ec);
  if (ec)
    co_return vt::unexpected(IoError::from_os(ec));
  (void)fd.take();
  co_return stream;
}

}  // namespace vt::platform
