/*
 * Plays a server that answers a single connection with bytes a test wrote, such as hand-built
 * HTTP/2 frames. http2_frame lays out one frame from its fields, and http2_server_preface is one
 * empty SETTINGS frame made with it. The peer listens on construction and serves on its own
 * thread. That thread accepts one connection, waits for the client's first bytes, writes the
 * frames and then reads until the client goes away. The destructor shuts down the connection and
 * the listener to wake that thread, joins it, and removes the socket file.
 */
#include "grpc/testing/raw_http2_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vt::platform::testing {

std::string http2_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream_id,
                        std::string_view payload) {
  // The 24-bit length field keeps only the low three bytes of this value.
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.reserve(9 + payload.size());
  // Big-endian length, type, flags, then a 32-bit big-endian stream id: an empty payload gives a
  // 9-byte frame.
  for (int shift : {16, 8, 0})
    out.push_back(static_cast<char>((length >> shift) & 0xff));
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  for (int shift : {24, 16, 8, 0})
    out.push_back(static_cast<char>((stream_id >> shift) & 0xff));
  out.append(payload);
  return out;
}

std::string http2_server_preface() {
  return http2_frame(0x4, 0, 0);  // SETTINGS, no entries
}

RawHttp2Peer::RawHttp2Peer(std::string socket_path, std::string frames)
    : socket_path_(std::move(socket_path)), frames_(std::move(frames)) {
  ::unlink(socket_path_.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refuses a path of sizeof(sun_path) bytes or more, so a terminating zero always fits in the
  // zeroed address.
  if (socket_path_.size() >= sizeof(address.sun_path))
    throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, socket_path_.data(), socket_path_.size());
  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_ ||
      ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_.get(), 4) != 0) {
    throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] { serve(); });
}

RawHttp2Peer::~RawHttp2Peer() {
  // Wakes the thread in accept or read; the connection stays ours to close until it is joined.
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so a serve() that accepts after this point drops its connection instead
    // of keeping it.
    stopping_ = true;
    if (connection_)
      ::shutdown(connection_.get(), SHUT_RDWR);
  }
  ::shutdown(listener_.get(), SHUT_RDWR);
  // The thread has returned by now, so the connection and the socket file can go.
  thread_.join();
  ::unlink(socket_path_.c_str());
}

void RawHttp2Peer::serve() {
  vt::UniqueFd accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  int fd = -1;
  {
    const std::lock_guard lock(mutex_);
    // A failed accept (the shutdown of the listener) or a stop already requested ends the thread
    // without a connection.
    if (!accepted || stopping_)
      return;
    connection_ = std::move(accepted);
    fd = connection_.get();
  }
  char buffer[4096];
  // One read of any size is enough: the frames go out only after the client has spoken, whatever
  // it sent.
  if (::read(fd, buffer, sizeof buffer) <= 0)
    return;
  std::size_t written = 0;
  // Loops over partial writes; a failed write or a write of nothing ends serving.
  while (written < frames_.size()) {
    const ssize_t n = ::write(fd, frames_.data() + written, frames_.size() - written);
    if (n <= 0)
      return;
    written += static_cast<std::size_t>(n);
  }
  // Whatever the client sends now (a SETTINGS ack, a reset) is read and left unanswered.
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace vt::platform::testing
