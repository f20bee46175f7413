// The floor of a sign-in: start, two round trips on a Unix socket (start the sign-in, check the
// token), one result frame written, exit. Same command-line shape as vt_cef.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool round_trip(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
  char buffer[64] = {};
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::write(fd, buffer, sizeof buffer) == sizeof buffer;
  std::size_t received = 0;
  while (ok && received < sizeof buffer) {
    const ssize_t n = ::read(fd, buffer + received, sizeof buffer - received);
    ok = n > 0;
    if (ok)
      received += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

// floor --result-pipe N --socket PATH
int main(int argc, char** argv) {
  int result_pipe = -1;
  const char* socket_path = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--result-pipe") == 0)
      result_pipe = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--socket") == 0)
      socket_path = argv[i + 1];
  }
  if (result_pipe < 0 || socket_path == nullptr)
    return 2;
  if (!round_trip(socket_path) || !round_trip(socket_path))
    return 1;
  const unsigned char frame[] = {9, 0, 0, 0, 0x0A, 7, 'b', 'e', 'n', 'c', 'h', 'e', 'r'};
  if (::write(result_pipe, frame, sizeof frame) != sizeof frame)
    return 1;
  ::close(result_pipe);
  return 0;
}
