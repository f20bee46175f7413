/*
 * Native handle operations on POSIX, where a handle is a file descriptor number: closing, single
 * reads and writes, waiting until ready, and inspecting what a descriptor is and may do. Writes
 * run inside a SigpipeBlock, so a write to a pipe whose reader is gone yields broken_pipe as an
 * error instead of a signal. Failures are generic-category error codes from errno.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "os/handle.h"

namespace vt::os {
namespace {

std::error_code last_error() noexcept {
  return {errno, std::generic_category()};
}

int as_fd(NativeHandle handle) noexcept {
  return static_cast<int>(handle);
}

// Keeps a write to a closed pipe from raising SIGPIPE in this thread: the signal is blocked for
// the duration of the write and a SIGPIPE caused by it is consumed before unblocking.
class SigpipeBlock {
 public:
  SigpipeBlock() noexcept {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // A SIGPIPE already pending before the write is not this write's, so consume_raised leaves it
    // alone.
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_) == 0;
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void consume_raised() noexcept {
    if (!blocked_ || was_pending_)
      return;
    const timespec no_wait{};
    const int saved = errno;
    // A zero timeout takes one pending SIGPIPE without waiting, retrying only on EINTR; errno is
    // restored for the caller.
    while (sigtimedwait(&sigpipe_, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
    errno = saved;
  }

  // Restores the earlier mask; a SIGPIPE consumed before this is never delivered.
  ~SigpipeBlock() {
    if (blocked_)
      pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t sigpipe_{};
  sigset_t previous_{};
  bool was_pending_ = false;
  bool blocked_ = false;
};

}  // namespace

// A descriptor is an int, so no value above INT_MAX can name one.
bool is_valid_handle(NativeHandle handle) noexcept {
  return handle <= static_cast<NativeHandle>(INT_MAX);
}

std::error_code close_handle(NativeHandle handle) noexcept {
  if (!is_valid_handle(handle))
    return std::make_error_code(std::errc::bad_file_descriptor);
  // After EINTR the descriptor is already released on Linux; retrying could close a reused one.
  if (::close(as_fd(handle)) == -1 && errno != EINTR)
    return last_error();
  return {};
}

vt::expected<std::size_t, std::error_code> read_some(NativeHandle handle,
                                                     std::span<std::byte> buffer) noexcept {
  if (!is_valid_handle(handle)) {
    return vt::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  }
  // A single read that may return fewer bytes than asked; 0 means end of file, and EINTR is
  // returned as an error, not retried.
  const ssize_t count = ::read(as_fd(handle), buffer.data(), buffer.size());
  if (count < 0)
    return vt::unexpected(last_error());
  return static_cast<std::size_t>(count);
}

vt::expected<std::size_t, std::error_code> write_some(NativeHandle handle,
                                                      std::span<const std::byte> bytes) noexcept {
  if (!is_valid_handle(handle)) {
    return vt::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  }
  SigpipeBlock block;
  const ssize_t count = ::write(as_fd(handle), bytes.data(), bytes.size());
  if (count < 0) {
    const std::error_code error = last_error();
    // Only a broken pipe raises SIGPIPE, so only then is a pending signal consumed.
    if (error == std::errc::broken_pipe)
      block.consume_raised();
    return vt::unexpected(error);
  }
  return static_cast<std::size_t>(count);
}

HandleKind inspect_handle(NativeHandle handle, HandleUse use) noexcept {
  if (!is_valid_handle(handle))
    return HandleKind::not_open;
  // Checks run in order: not open, then not a pipe or socket, then access mode and O_PATH, then an
  // unconnected socket.
  const int flags = ::fcntl(as_fd(handle), F_GETFL);
  struct stat info {};
  if (flags == -1 || ::fstat(as_fd(handle), &info) != 0)
    return HandleKind::not_open;
  if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode))
    return HandleKind::other;
  // An O_PATH descriptor names the pipe but can neither read nor write it.
  const int mode = flags & O_ACCMODE;
  // Example: a pipe's read end, opened O_RDONLY, asked about HandleUse::write gives wrong_access.
  const bool allowed = use == HandleUse::write ? mode == O_WRONLY || mode == O_RDWR
                                               : mode == O_RDONLY || mode == O_RDWR;
  if ((flags & O_PATH) != 0 || !allowed)
    return HandleKind::wrong_access;
  if (S_ISSOCK(info.st_mode)) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // getpeername fails for a socket with no peer, such as a listening one.
    if (::getpeername(as_fd(handle), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      return HandleKind::not_connected;
  }
  return HandleKind::pipe_or_socket;
}

bool same_handle(NativeHandle a, NativeHandle b) noexcept {
  return a == b;
}

// Two different descriptors match when they share device and inode; apart from identical numbers,
// an invalid or closed descriptor never matches.
bool same_object(NativeHandle a, NativeHandle b) noexcept {
  if (same_handle(a, b))
    return true;
  struct stat first {};
  struct stat second {};
  if (!is_valid_handle(a) || !is_valid_handle(b) || ::fstat(as_fd(a), &first) != 0 ||
      ::fstat(as_fd(b), &second) != 0)
    return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Standard input, output and error are descriptors 0 to 2.
bool is_standard_stream(NativeHandle handle) noexcept {
  return handle <= 2;
}

// FD_CLOEXEC keeps the descriptor out of programs this process executes; the other descriptor
// flags are kept.
std::error_code make_non_inheritable(NativeHandle handle) noexcept {
  const int flags = ::fcntl(as_fd(handle), F_GETFD);
  if (flags == -1 || ::fcntl(as_fd(handle), F_SETFD, flags | FD_CLOEXEC) == -1)
    return last_error();
  return {};
}

// No timeout: this returns only when poll reports readiness, or when poll fails with an error
// other than EINTR.
std::error_code wait_writable(NativeHandle handle) noexcept {
  pollfd target{as_fd(handle), POLLOUT, 0};
  for (;;) {
    // A reader that went away shows as POLLERR: the next write reports it.
    if (::poll(&target, 1, -1) >= 0)
      return {};
    if (errno != EINTR)
      return last_error();
  }
}

std::error_code wait_readable(NativeHandle handle) noexcept {
  pollfd source{as_fd(handle), POLLIN, 0};
  for (;;) {
    // A writer that went away shows as POLLHUP: the next read returns 0.
    if (::poll(&source, 1, -1) >= 0)
      return {};
    if (errno != EINTR)
      return last_error();
  }
}

}  // namespace vt::os
