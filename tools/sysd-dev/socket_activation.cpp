/*
 * Reads the socket-activation environment, removes it, and checks that the one passed descriptor
 * is a listening Unix stream socket before handing it back. number turns a variable into a long
 * only when its whole text parses, and socket_option asks for one SOL_SOCKET option.
 * take_activation_socket uses them in order: parse, clear, match the pid, count, then probe
 * descriptor 3.
 */
#include "socket_activation.h"

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vt::sysd_dev {
namespace {

// Passed descriptors start right after stdin, stdout and stderr.
constexpr int FIRST_PASSED_FD = 3;

std::optional<long> number(const char* text) {
  if (text == nullptr)
    return std::nullopt;
  const std::string_view view(text);
  long value = 0;
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
  // Trailing text rejects the value: "12x" parses 12 but stops short of the end, giving nullopt,
  // and an empty string fails with an error code.
  if (ec != std::errc() || end != view.data() + view.size())
    return std::nullopt;
  return value;
}

int socket_option(int fd, int name) {
  // On failure the -1 equals none of AF_UNIX, SOCK_STREAM or 1, so a descriptor that cannot be
  // queried fails every check.
  int value = -1;
  socklen_t length = sizeof(value);
  if (::getsockopt(fd, SOL_SOCKET, name, &value, &length) != 0)
    return -1;
  return value;
}

}  // namespace

vt::expected<std::optional<int>, std::string> take_activation_socket() {
  // Both are parsed into longs before unsetenv runs, since removing a variable may invalidate the
  // pointer getenv returned.
  const auto pid = number(std::getenv("LISTEN_PID"));
  const auto count = number(std::getenv("LISTEN_FDS"));
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  // Meant for another process (a parent that was activated and started us): not ours.
  if (!pid || *pid != ::getpid() || !count)
    return std::optional<int>();
  if (*count != 1)
    return vt::unexpected("systemd passed " + std::to_string(*count) +
                          " sockets; the daemon serves on exactly one");
  const int fd = FIRST_PASSED_FD;
  if (socket_option(fd, SO_DOMAIN) != AF_UNIX || socket_option(fd, SO_TYPE) != SOCK_STREAM ||
      socket_option(fd, SO_ACCEPTCONN) != 1) {
    return vt::unexpected(
        std::string("the socket systemd passed is not a listening Unix stream "
                    "socket (ListenStream=/path in the socket unit)"));
  }
  return std::optional<int>(fd);
}

}  // namespace vt::sysd_dev
