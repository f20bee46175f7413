/*
 * Watches the hand-over log on a thread of its own. start opens the log at its current end, so
 * earlier lines are never handed over. It also sets up an inotify watch and a stop pipe. The
 * thread is the last member, so it starts only after every descriptor and the handler are in
 * place.
 */
#include "chromium_hand_over_watch.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vt::standin {
namespace {

std::string errno_text(const char* call) {
  return fmt::format("{}: {}", call, std::strerror(errno));
}

}  // namespace

vt::expected<std::unique_ptr<HandOverWatch>, std::string> HandOverWatch::start(
    const std::filesystem::path& log, LineHandler on_line) {
  // Non-blocking, so the drain loop in run ends once the queued events are read.
  vt::UniqueFd changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!changes) {
    return vt::unexpected(errno_text("inotify_init1"));
  }
  if (::inotify_add_watch(changes.get(), log.c_str(), IN_MODIFY) < 0) {
    return vt::unexpected(errno_text("inotify_add_watch"));
  }
  vt::UniqueFd file(::open(log.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file || ::lseek(file.get(), 0, SEEK_END) < 0) {
    return vt::unexpected(errno_text("open"));
  }
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    return vt::unexpected(errno_text("pipe2"));
  }
  return std::unique_ptr<HandOverWatch>(
      new HandOverWatch(std::move(file), std::move(changes), vt::UniqueFd(stop[0]),
                        vt::UniqueFd(stop[1]), std::move(on_line)));
}

HandOverWatch::HandOverWatch(vt::UniqueFd log, vt::UniqueFd changes, vt::UniqueFd stop_read,
                             vt::UniqueFd stop_write, LineHandler on_line)
    : log_(std::move(log)),
      changes_(std::move(changes)),
      stop_read_(std::move(stop_read)),
      stop_write_(std::move(stop_write)),
      on_line_(std::move(on_line)),
      thread_([this] { run(); }) {}

HandOverWatch::~HandOverWatch() {
  // Closing the write end wakes the thread with the end of the stop pipe.
  stop_write_.reset();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void HandOverWatch::run() {
  while (true) {
    std::array<pollfd, 2> fds{{{changes_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fmt::print(stderr, "vt-standin: chromium: the hand-over log is no longer read: {}\n",
                 std::strerror(errno));
      return;
    }
    if (fds[0].revents != 0) {
      // The events themselves are not used; they are drained only to clear the readiness. The log
      // is read directly.
      std::array<char, 4096> events;
      while (::read(changes_.get(), events.data(), events.size()) > 0) {
      }
    }
    // The log is read before the stop check, so a line appended just before destruction still
    // reaches the handler.
    read_lines();
    if (fds[1].revents != 0) {
      return;
    }
  }
}

void HandOverWatch::read_lines() {
  std::array<char, 4096> chunk;
  ssize_t n = 0;
  // Reads until end of file or a real error. On EINTR, n is -1 and max appends nothing before the
  // next read.
  while ((n = ::read(log_.get(), chunk.data(), chunk.size())) > 0 || (n < 0 && errno == EINTR)) {
    partial_.append(chunk.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    on_line_(partial_.substr(start, end - start));
  }
  // An unfinished last line stays for the next round: "check a\nche" hands over "check a" and
  // keeps "che".
  partial_.erase(0, start);
}

}  // namespace vt::standin
