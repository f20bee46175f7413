// A real daemon peer for completion tests: the gRPC C++ test daemon on a private Unix socket,
// and a token validator that asks it through the host's own daemon client.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "grpc/testing/grpc_daemon.h"
#include "handler/token_check.h"

namespace vt::cef_host::testing {

// A TokenAuth answer: `successful`, and a token with `user` as preferred_username when given.
vt::platform::testing::Answer token_answer(bool successful, std::optional<std::string> user);

// The token the daemon received in TokenAuth call `index`.
std::string received_token(const vt::platform::testing::ReceivedCall& call);

// While alive: a daemon answering every call with `answer` (none when nullopt: the socket does
// not exist), and check_completion_token asking it.
class TestDaemon {
 public:
  explicit TestDaemon(std::optional<vt::platform::testing::Answer> answer);
  ~TestDaemon();
  TestDaemon(const TestDaemon&) = delete;
  TestDaemon& operator=(const TestDaemon&) = delete;

  // Empty when no daemon runs.
  std::vector<vt::platform::testing::ReceivedCall> calls() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<vt::platform::testing::GrpcDaemon> daemon_;
  std::optional<ScopedTokenValidator> validator_;
};

}  // namespace vt::cef_host::testing
