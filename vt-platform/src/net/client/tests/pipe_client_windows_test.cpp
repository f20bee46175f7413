/*
 * Tests the named-pipe client against server pipes that the tests create themselves through the
 * Win32 API. make_pipe turns a security-descriptor string into attributes and creates one
 * byte-mode pipe. ServerInstance owns one such pipe and closes it when it goes out of scope. Each
 * test connects through connect_blocking on a one-thread io_context. It then checks either the
 * bytes carried both ways or the kind and message of the error that came back.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "net/client/peer_identity.h"
#include "net/client/pipe_client.h"
#include "net/client/tests/connect_blocking.h"
#include "os/process.h"

namespace vt::platform {
namespace {

using testing::connect_blocking;

std::string unique_pipe_name(const char* leaf) {
  // The process id keeps two concurrent test runs from sharing a pipe: pid 4242 and leaf "echo"
  // give \\.\pipe\vt-test-4242-echo.
  return "\\\\.\\pipe\\vt-test-" + std::to_string(::GetCurrentProcessId()) + "-" + leaf;
}

std::wstring wide(const std::string& ascii) {
  // Widens each char to one wide char, which holds only for ASCII input; every pipe name and
  // descriptor string here is ASCII.
  return {ascii.begin(), ascii.end()};
}

// A pipe owned by `sddl`'s owner; INVALID_HANDLE_VALUE when the system refuses it.
HANDLE make_pipe(const std::string& name, DWORD max_instances, const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // On failure nothing was allocated, so the early return needs no LocalFree.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  // FALSE for inheritance keeps the pipe handle out of any child process.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // The waiting mode makes ReadFile and ConnectNamedPipe block; max_instances limits how many
  // clients can hold the name at once.
  const HANDLE pipe = ::CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                         max_instances, 4096, 4096, 0, &attributes);
  ::LocalFree(descriptor);
  return pipe;
}

// One server instance of a byte-mode pipe, owned by the test's user as a development daemon's.
class ServerInstance {
 public:
  ServerInstance(const std::string& name, DWORD max_instances)
      : handle_(make_pipe(name, max_instances, vt::os::own_user_only_descriptor())) {}
  ServerInstance(const ServerInstance&) = delete;
  ServerInstance& operator=(const ServerInstance&) = delete;
  // Copying is deleted, so each valid handle is closed exactly once.
  ~ServerInstance() {
    if (valid())
      ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  // Blocks until a client is connected; a client that came first counts.
  bool accept() const {
    return ::ConnectNamedPipe(handle_, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
  }

 private:
  HANDLE handle_;
};

TEST(NamedPipeClient, ConnectsToAServerOfOurOwnUserAndCarriesBytesBothWays) {
  const std::string name = unique_pipe_name("echo");
  ServerInstance server(name, 1);
  ASSERT_TRUE(server.valid());
  // Serves a single exchange: it accepts, reads the 4-byte request and answers with 4 bytes.
  std::thread serving([&] {
    ASSERT_TRUE(server.accept());
    std::array<char, 4> request{};
    DWORD count = 0;
    ASSERT_TRUE(::ReadFile(server.get(), request.data(), 4, &count, nullptr));
    EXPECT_EQ(std::string(request.data(), count), "ping");
    ASSERT_TRUE(::WriteFile(server.get(), "pong", 4, &count, nullptr));
  });

  asio::io_context io(1);
  auto stream = connect_blocking(io, name);
  ASSERT_TRUE(stream.has_value()) << stream.error().debug_text();
  // Sends exactly 4 bytes, without the literal's terminating NUL.
  asio::write(*stream, asio::buffer("ping", 4));
  std::array<char, 4> answer{};
  // asio::read fills the whole 4-byte array, so it waits until all of the answer has arrived.
  asio::read(*stream, asio::buffer(answer));
  EXPECT_EQ(std::string(answer.data(), answer.size()), "pong");
  // The thread must be joined before it is destroyed, and before server closes the handle that the
  // thread uses.
  serving.join();
}

TEST(NamedPipeClient, ErrorKinds) {
  asio::io_context io(1);
  // No pipe was created under this name, so the open finds nothing.
  const auto missing = connect_blocking(io, unique_pipe_name("nobody-listens"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is_not_found()) << missing.error().debug_text();
  EXPECT_EQ(missing.error().os_error().value(), ERROR_FILE_NOT_FOUND);

  const auto not_a_pipe = connect_blocking(io, "pipe\\vantorine\\sysd");
  ASSERT_FALSE(not_a_pipe.has_value());
  EXPECT_EQ(not_a_pipe.error().kind(), IoErrorKind::unsupported);
  EXPECT_EQ(not_a_pipe.error().message(), "not a named pipe path");
}

// The only instance is taken: the open answers ERROR_PIPE_BUSY, the client waits with
// WaitNamedPipeW on a worker and gets the instance once the server listens again.
TEST(NamedPipeClient, WaitsForABusyPipeUntilTheInstanceIsFree) {
  const std::string name = unique_pipe_name("busy");
  ServerInstance server(name, 1);
  ASSERT_TRUE(server.valid());
  // occupant takes the only instance, because make_pipe allowed one.
  HANDLE occupant = ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(occupant, INVALID_HANDLE_VALUE);
  // Succeeds at once, because the occupant connected first.
  ASSERT_TRUE(server.accept());
  ASSERT_EQ(::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

  std::atomic<bool> done{false};
  // Written by the client thread and read only after join, so the main thread never sees it half
  // set.
  std::optional<vt::expected<PipeStream, IoError>> result;
  asio::io_context io(1);
  std::thread client([&] {
    result.emplace(connect_blocking(io, name));
    done = true;
  });
  // Gives a client that wrongly connects 200 ms to finish and set done.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load()) << "connected while the only instance was taken";

  ::CloseHandle(occupant);
  // The order matters: the occupant lets go, the instance is disconnected, and only then can
  // accept listen for the waiting client.
  ASSERT_TRUE(::DisconnectNamedPipe(server.get()));
  ASSERT_TRUE(server.accept());
  client.join();
  ASSERT_TRUE(result->has_value()) << result->error().debug_text();
}

// The pipe's owner is read through the client's handle: a pipe its server made with another
// owner (here LocalService, which Wine lets any process name) is refused, whoever serves it.
TEST(PipeServerIdentity, APipeOwnedByAnotherIdentityIsRefused) {
  const std::string name = unique_pipe_name("foreign-owner");
  const HANDLE server = make_pipe(name, 1, "O:LSD:(A;;GA;;;WD)");
  if (server == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this system does not let us make a pipe owned by LocalService";
  asio::io_context io(1);
  const auto refused = connect_blocking(io, name);
  ::CloseHandle(server);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), IoErrorKind::permission_denied);
  // rfind at position 0 tests a prefix: the part after "in " varies, so only the start is
  // compared.
  EXPECT_EQ(refused.error().message().rfind("daemon pipe is owned by S-1-5-19 in ", 0), 0U)
      << refused.error().message();
}

}  // namespace
}  // namespace vt::platform
