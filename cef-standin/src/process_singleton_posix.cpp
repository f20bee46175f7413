// POSIX: flock on the lock file (the kernel lets it go with the process, SIGKILL included) and
// a Unix socket in the abstract namespace named from the lock file's device and inode, so that
// every spelling of the root meets the same socket and no path limit applies. Socket names
// are free for every local user: a peer must be of our user.
#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unique_fd.h"
#include "process_singleton.h"

namespace vt::standin {
namespace {

namespace fs = std::filesystem;

std::string errno_text(std::string_view what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
};

struct SocketAddress {
  sockaddr_un address{};
  socklen_t size = 0;
};

SocketAddress socket_address(FileIdentity id) {
  SocketAddress out;
  out.address.sun_family = AF_UNIX;
  const std::string name =
      fmt::format("vt-standin-singleton-{:x}-{:x}", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.inode));
  // sun_path[0] stays NUL: the abstract namespace.
  std::memcpy(out.address.sun_path + 1, name.data(), name.size());
  out.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return out;
}

void set_patience(int fd) {
  const timeval patience{std::chrono::seconds(kPeerPatience).count(), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool receive_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The launch a peer sent, acknowledged; nothing from a stranger or a broken peer.
std::optional<RelaunchMessage> receive_launch(int fd) {
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::geteuid()) {
    return std::nullopt;
  }
  set_patience(fd);
  std::array<char, kRelaunchHeadSize> head{};
  if (!receive_all(fd, head.data(), head.size())) {
    return std::nullopt;
  }
  const auto size = relaunch_body_size(head);
  if (!size) {
    return std::nullopt;
  }
  std::string body(*size, '\0');
  if (!receive_all(fd, body.data(), body.size())) {
    return std::nullopt;
  }
  auto message = decode_relaunch_body(body);
  if (message && !send_all(fd, "k")) {
    return std::nullopt;
  }
  return message;
}

// True once the holder acknowledged the launch.
bool hand_over(FileIdentity id, const RelaunchMessage& launch) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    return false;
  }
  const SocketAddress address = socket_address(id);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.size) != 0) {
    return false;
  }
  set_patience(fd.get());
  char ack = 0;
  return send_all(fd.get(), encode_relaunch(launch)) && receive_all(fd.get(), &ack, 1) &&
         ack == 'k';
}

class PosixSingleton final : public ProcessSingleton {
 public:
  PosixSingleton(fs::path lock_path, UniqueFd lock, UniqueFd listener, UniqueFd stop_read,
                 UniqueFd stop_write)
      : lock_path_(std::move(lock_path)),
        lock_(std::move(lock)),
        listener_(std::move(listener)),
        stop_read_(std::move(stop_read)),
        stop_write_(std::move(stop_write)) {}

  ~PosixSingleton() override {
    if (thread_.joinable()) {
      const char stop = 's';
      static_cast<void>(::write(stop_write_.get(), &stop, 1));
      thread_.join();
    }
    // The socket goes first, and the file while still locked: a relaunch that opened this file
    // finds it gone once it gets the lock, and starts over on a new one.
    listener_.reset();
    std::error_code ignored;
    fs::remove(lock_path_, ignored);
    lock_.reset();
  }

  void serve(std::function<void(RelaunchMessage)> on_relaunch) override {
    thread_ = std::thread([this, on_relaunch = std::move(on_relaunch)] {
      std::array<pollfd, 2> watched{pollfd{listener_.get(), POLLIN, 0},
                                    pollfd{stop_read_.get(), POLLIN, 0}};
      while (true) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
          if (errno == EINTR) {
            continue;
          }
          return;
        }
        if (watched[1].revents != 0) {
          return;
        }
        UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
          continue;
        }
        if (auto message = receive_launch(peer.get())) {
          peer.reset();
          on_relaunch(std::move(*message));
        }
      }
    });
  }

 private:
  fs::path lock_path_;
  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::thread thread_;
};

vt::expected<std::unique_ptr<ProcessSingleton>, std::string> take(const fs::path& lock_path,
                                                                  UniqueFd lock, FileIdentity id) {
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) {
    return vt::unexpected(errno_text("socket"));
  }
  const SocketAddress address = socket_address(id);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.size) !=
          0 ||
      ::listen(listener.get(), 16) != 0) {
    return vt::unexpected(errno_text("the relaunch socket"));
  }
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    return vt::unexpected(errno_text("pipe"));
  }
  return std::make_unique<PosixSingleton>(lock_path, std::move(lock), std::move(listener),
                                          UniqueFd(stop[0]), UniqueFd(stop[1]));
}

// Made as the framework makes a missing cache root: each missing folder for the owner alone.
std::error_code make_folder(const fs::path& root) {
  fs::path prefix;
  for (const fs::path& part : root) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return {errno, std::system_category()};
    }
  }
  return fs::is_directory(root) ? std::error_code()
                                : std::make_error_code(std::errc::not_a_directory);
}

}  // namespace

vt::expected<SingletonClaim, std::string> claim_process_singleton(const fs::path& root,
                                                                  const RelaunchMessage& launch) {
  if (const std::error_code error = make_folder(root)) {
    return vt::unexpected(fmt::format("cannot make {}: {}", path_text(root), error.message()));
  }
  const fs::path lock_path = root / kSingletonLockName;
  const auto deadline = std::chrono::steady_clock::now() + kClaimPatience;
  while (true) {
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat opened {};
    if (!lock || ::fstat(lock.get(), &opened) != 0) {
      return vt::unexpected(errno_text(path_text(lock_path)));
    }
    const FileIdentity id{opened.st_dev, opened.st_ino};
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      struct stat named {};
      if (::stat(lock_path.c_str(), &named) == 0 && named.st_dev == id.device &&
          named.st_ino == id.inode) {
        auto held = take(lock_path, std::move(lock), id);
        if (!held) {
          return vt::unexpected(std::move(held.error()));
        }
        return held_here(std::move(*held));
      }
      // The holder removed it as it let go: start over on the new file.
    } else if (errno != EWOULDBLOCK) {
      return vt::unexpected(errno_text("flock " + path_text(lock_path)));
    } else if (hand_over(id, launch)) {
      return handed_to_running_app();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return vt::unexpected(fmt::format("the app holding {} takes no relaunch", path_text(root)));
    }
    // The holder is starting (no socket yet) or letting go.
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace vt::standin
