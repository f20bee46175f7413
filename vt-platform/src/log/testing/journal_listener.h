// Test-only (POSIX): a datagram socket standing in for journald, decoding the native protocol.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::log::testing {

using Fields = std::map<std::string, std::string>;

// Decodes "NAME=value\n" and "NAME\n<64-bit LE length><bytes>\n" fields; nullopt when malformed.
inline std::optional<Fields> decode_native(std::string_view payload) {
  Fields fields;
  while (!payload.empty()) {
    const std::size_t end_of_name = payload.find_first_of("=\n");
    if (end_of_name == std::string_view::npos)
      return std::nullopt;
    const std::string name(payload.substr(0, end_of_name));
    if (payload[end_of_name] == '=') {
      const std::size_t end = payload.find('\n', end_of_name);
      if (end == std::string_view::npos)
        return std::nullopt;
      fields[name] = std::string(payload.substr(end_of_name + 1, end - end_of_name - 1));
      payload.remove_prefix(end + 1);
    } else {
      payload.remove_prefix(end_of_name + 1);
      if (payload.size() < 8)
        return std::nullopt;
      std::uint64_t size = 0;
      for (int i = 7; i >= 0; --i)
        size = (size << 8) | static_cast<std::uint8_t>(payload[i]);
      payload.remove_prefix(8);
      if (payload.size() < size + 1 || payload[size] != '\n')
        return std::nullopt;
      fields[name] = std::string(payload.substr(0, size));
      payload.remove_prefix(size + 1);
    }
  }
  return fields;
}

// Bound at `path` for as long as it lives. A journal that stalls is one whose listener is never
// read; with a small `receive_buffer` (bytes) its queue is full after a few records.
class JournalListener {
 public:
  explicit JournalListener(const std::filesystem::path& path, int receive_buffer = 4 * 1024 * 1024)
      : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  ~JournalListener() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  JournalListener(const JournalListener&) = delete;
  JournalListener& operator=(const JournalListener&) = delete;

  bool bound() const { return bound_; }

  // The next record's raw payload (read from a passed memory file if one came), or nullopt
  // after `timeout_ms` without one (-1: wait as long as it takes; 0: only what is queued).
  std::optional<std::string> receive_raw(int timeout_ms = 2000) {
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, timeout_ms) != 1)
      return std::nullopt;
    std::string payload(8 * 1024 * 1024, '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{payload.data(), payload.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (size < 0)
      return std::nullopt;
    payload.resize(static_cast<std::size_t>(size));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
        int memfd = -1;
        std::memcpy(&memfd, CMSG_DATA(header), sizeof memfd);
        payload = read_all(memfd);
        ::close(memfd);
      }
    }
    return payload;
  }

  std::optional<Fields> receive(int timeout_ms = 2000) {
    const auto raw = receive_raw(timeout_ms);
    if (!raw)
      return std::nullopt;
    return decode_native(*raw);
  }

  // The next record whose MESSAGE starts with `prefix`, skipping the others; blocks until one
  // comes. nullopt when the socket fails.
  std::optional<Fields> wait_for_message(std::string_view prefix) {
    for (;;) {
      const auto raw = receive_raw(-1);
      if (!raw)
        return std::nullopt;
      auto fields = decode_native(*raw);
      if (fields && (*fields)["MESSAGE"].starts_with(prefix))
        return fields;
    }
  }

  // Takes every record waiting in the queue; how many there were.
  std::size_t drain() {
    std::size_t count = 0;
    while (receive_raw(0))
      ++count;
    return count;
  }

 private:
  static std::string read_all(int fd) {
    std::string content;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
      content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
  }

  std::filesystem::path path_;
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace vt::log::testing
