#include <gtest/gtest.h>
#include <windows.h>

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

namespace vt::platform {
namespace {

using testing::connect_blocking;

std::string unique_pipe_name(const char* leaf) {
  return "\\\\.\\pipe\\vt-test-" + std::to_string(::GetCurrentProcessId()) + "-" + leaf;
}

std::wstring wide(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

// One server instance of a byte-mode pipe, owned by the test.
class ServerInstance {
 public:
  ServerInstance(const std::string& name, DWORD max_instances)
      : handle_(::CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, max_instances,
                                   4096, 4096, 0, nullptr)) {}
  ServerInstance(const ServerInstance&) = delete;
  ServerInstance& operator=(const ServerInstance&) = delete;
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
  asio::write(*stream, asio::buffer("ping", 4));
  std::array<char, 4> answer{};
  asio::read(*stream, asio::buffer(answer));
  EXPECT_EQ(std::string(answer.data(), answer.size()), "pong");
  serving.join();
}

TEST(NamedPipeClient, ErrorKinds) {
  asio::io_context io(1);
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
  HANDLE occupant = ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(occupant, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(server.accept());
  ASSERT_EQ(::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

  std::atomic<bool> done{false};
  std::optional<vt::expected<PipeStream, IoError>> result;
  asio::io_context io(1);
  std::thread client([&] {
    result.emplace(connect_blocking(io, name));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load()) << "connected while the only instance was taken";

  ::CloseHandle(occupant);
  ASSERT_TRUE(::DisconnectNamedPipe(server.get()));
  ASSERT_TRUE(server.accept());
  client.join();
  ASSERT_TRUE(result->has_value()) << result->error().debug_text();
}

struct Sid {
  explicit Sid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof(bytes);
    ok = ::CreateWellKnownSid(type, nullptr, bytes.data(), &size) != 0;
  }
  std::array<BYTE, SECURITY_MAX_SID_SIZE> bytes{};
  bool ok = false;
  PSID get() { return bytes.data(); }
};

std::string own_token_user(std::string& storage) {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  storage.assign(size, '\0');
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, storage.data(), size, &size));
  ::CloseHandle(token);
  return storage;
}

// Wine runs every process as one user and no process as LocalSystem, so the two other answers
// of the rule are shown with made SIDs.
TEST(PipeServerIdentity, LocalSystemOrOurOwnUserOnly) {
  std::string storage;
  own_token_user(storage);
  PSID own = reinterpret_cast<TOKEN_USER*>(storage.data())->User.Sid;
  Sid system(WinLocalSystemSid);
  Sid service(WinLocalServiceSid);
  ASSERT_TRUE(system.ok && service.ok);

  EXPECT_EQ(judge_server_sid(system.get(), own), std::nullopt);
  EXPECT_EQ(judge_server_sid(own, own), std::nullopt);

  const auto refused = judge_server_sid(service.get(), own);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind(), IoErrorKind::permission_denied);
  EXPECT_EQ(refused->message().rfind(
                "daemon pipe server runs as S-1-5-19, expected LocalSystem or S-1-5-", 0),
            0U)
      << refused->message();
}

}  // namespace
}  // namespace vt::platform
