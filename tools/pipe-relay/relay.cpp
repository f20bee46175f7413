// vt-pipe-relay: serves a named pipe and forwards each client's bytes both ways over its own TCP
// connection. Lets a host running under Wine reach a development daemon that listens on
// loopback TCP on the Linux side, through the same named-pipe client it uses on Windows.
//
//   vt-pipe-relay \\.\pipe\NAME HOST:PORT
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it must not precede.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "base/windows_handles.h"
#include "os/process.h"

namespace {

struct Target {
  std::string host;
  std::string port;
};

vt::UniqueSocket connect_to(const Target& target) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0)
    return vt::UniqueSocket();
  vt::UniqueSocket connected;
  for (const addrinfo* at = found; at != nullptr && !connected; at = at->ai_next) {
    connected.reset(::socket(at->ai_family, at->ai_socktype, at->ai_protocol));
    if (connected && ::connect(connected.get(), at->ai_addr, static_cast<int>(at->ai_addrlen)) != 0)
      connected.reset();
  }
  ::freeaddrinfo(found);
  return connected;
}

// One overlapped pipe operation, waited for; the pipe is opened for overlapped I/O so that a
// read pending in one direction never holds up a write in the other. `stop` abandons it.
bool finish_io(HANDLE pipe, OVERLAPPED& io, BOOL started, DWORD& count, HANDLE stop) {
  if (!started && ::GetLastError() != ERROR_IO_PENDING)
    return false;
  if (stop != nullptr) {
    const std::array<HANDLE, 2> events = {io.hEvent, stop};
    if (::WaitForMultipleObjects(2, events.data(), FALSE, INFINITE) != WAIT_OBJECT_0)
      ::CancelIoEx(pipe, &io);
  }
  return ::GetOverlappedResult(pipe, &io, &count, TRUE) != 0;
}

// Client to daemon, until the client closes its end (then the daemon sees end of file) or
// `stop` is set because the daemon went away.
void pipe_to_socket(HANDLE pipe, SOCKET socket, HANDLE stop) {
  vt::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::array<char, 16 * 1024> buffer{};
  for (;;) {
    OVERLAPPED io{};
    io.hEvent = event.get();
    DWORD count = 0;
    const BOOL started =
        ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, &io);
    if (!finish_io(pipe, io, started, count, stop) || count == 0)
      break;
    for (DWORD sent = 0; sent < count;) {
      const int n = ::send(socket, buffer.data() + sent, static_cast<int>(count - sent), 0);
      if (n <= 0) {
        ::shutdown(socket, SD_SEND);
        return;
      }
      sent += static_cast<DWORD>(n);
    }
  }
  ::shutdown(socket, SD_SEND);
}

// Daemon to client, until the daemon closes the connection or the client is gone.
void socket_to_pipe(HANDLE pipe, SOCKET socket) {
  vt::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::array<char, 16 * 1024> buffer{};
  for (;;) {
    const int n = ::recv(socket, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n <= 0)
      return;
    for (DWORD written = 0; written < static_cast<DWORD>(n);) {
      OVERLAPPED io{};
      io.hEvent = event.get();
      DWORD count = 0;
      const BOOL started =
          ::WriteFile(pipe, buffer.data() + written, static_cast<DWORD>(n) - written, &count, &io);
      if (!finish_io(pipe, io, started, count, nullptr) || count == 0)
        return;
      written += count;
    }
  }
}

void serve(vt::UniqueHandle pipe, const Target& target) {
  const vt::UniqueSocket socket = connect_to(target);
  if (!socket) {
    std::fprintf(stderr, "vt-pipe-relay: cannot connect to %s:%s\n", target.host.c_str(),
                 target.port.c_str());
    return;  // closing the pipe shows the client a broken connection
  }
  vt::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread upward(pipe_to_socket, pipe.get(), socket.get(), stop.get());
  socket_to_pipe(pipe.get(), socket.get());
  ::SetEvent(stop.get());
  upward.join();
}

// Owned by our own user, as a development daemon's pipe is: the host checks the owner.
vt::UniqueHandle new_instance(const std::string& name, bool first) {
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::string sddl = vt::os::own_user_only_descriptor();
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return vt::UniqueHandle();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  vt::UniqueHandle pipe(
      ::CreateNamedPipeA(name.c_str(), open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0, &attributes));
  ::LocalFree(descriptor);  // allocated by ConvertStringSecurityDescriptorToSecurityDescriptorA
  return pipe;
}

bool wait_for_client(HANDLE pipe) {
  vt::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED io{};
  io.hEvent = event.get();
  if (::ConnectNamedPipe(pipe, &io))
    return true;
  switch (::GetLastError()) {
    case ERROR_PIPE_CONNECTED:
      return true;
    case ERROR_IO_PENDING: {
      DWORD ignored = 0;
      return ::GetOverlappedResult(pipe, &io, &ignored, TRUE) != 0;
    }
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage =
      "usage: vt-pipe-relay \\\\.\\pipe\\NAME HOST:PORT\n"
      "       vt-pipe-relay --help | --version\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vt-pipe-relay %s\n", VT_PRODUCT_VERSION);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "vt-pipe-relay: needs a pipe name and HOST:PORT\n%s", usage);
    return 2;
  }
  const std::string name = argv[1];
  const std::string address = argv[2];
  const auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
    std::fprintf(stderr, "vt-pipe-relay: %s is not HOST:PORT\n", address.c_str());
    return 2;
  }
  const Target target{address.substr(0, colon), address.substr(colon + 1)};
  WSADATA wsa{};
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    std::fprintf(stderr, "vt-pipe-relay: WSAStartup failed\n");
    return 1;
  }

  bool first = true;
  for (;;) {
    vt::UniqueHandle pipe = new_instance(name, first);
    if (!pipe) {
      std::fprintf(stderr, "vt-pipe-relay: cannot create %s (error %lu)\n", name.c_str(),
                   ::GetLastError());
      return 1;
    }
    if (first) {
      std::printf("vt-pipe-relay: serving %s for %s\n", name.c_str(), address.c_str());
      std::fflush(stdout);
      first = false;
    }
    if (wait_for_client(pipe.get()))
      std::thread(serve, std::move(pipe), target).detach();
  }
}
