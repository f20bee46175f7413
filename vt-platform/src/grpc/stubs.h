// Client stubs of the two sys_auth services. Each is built over a connected channel and makes
// unary calls on it: ready check, one request carrying the channel's deadline as "grpc-timeout"
// and the encodings the answer may come in as "grpc-accept-encoding", and no other metadata,
// uncompressed.
#pragma once

#include <asio/awaitable.hpp>
#include <string_view>

#include "base/expected.h"
#include "generated/sys_auth/sys_auth.pb.h"
#include "grpc/channel.h"
#include "grpc/grpc_wire.h"
#include "grpc/status.h"

namespace vt::platform {

struct MethodId {
  std::string_view service;
  std::string_view method;
  std::string_view path;
};

inline constexpr MethodId INTERACTIVE_AUTH_ASYNC{
    "sys_auth.SystemAuthInteractive", "InteractiveAuthAsync",
    "/sys_auth.SystemAuthInteractive/InteractiveAuthAsync"};
inline constexpr MethodId TOKEN_AUTH{"sys_auth.SystemAuthToken", "TokenAuth",
                                     "/sys_auth.SystemAuthToken/TokenAuth"};

// A decoded answer and the metadata of its header blocks.
template <class M>
struct Response {
  M message;
  Metadata metadata;
};

// The shared part of both stubs: Unknown "Service was not ready: ..." when the channel cannot
// take a request, the daemon's status, Internal for an answer without a (decodable) message.
asio::awaitable<vt::expected<UnaryReply, Status>> unary_exchange(
    Channel& channel, const MethodId& method, const google::protobuf::MessageLite& request);

class SystemAuthInteractiveClient {
 public:
  explicit SystemAuthInteractiveClient(Channel& channel) : channel_(&channel) {}

  asio::awaitable<vt::expected<Response<sys_auth::InteractiveAuthAsyncResponse>, Status>>
  interactive_auth_async(sys_auth::InteractiveAuthAsyncRequest request);

 private:
  Channel* channel_;
};

class SystemAuthTokenClient {
 public:
  explicit SystemAuthTokenClient(Channel& channel) : channel_(&channel) {}

  asio::awaitable<vt::expected<Response<sys_auth::TokenAuthResponse>, Status>> token_auth(
      sys_auth::TokenAuthRequest request);

 private:
  Channel* channel_;
};

}  // namespace vt::platform
