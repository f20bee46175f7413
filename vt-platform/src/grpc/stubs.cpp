/*
 * Issues sys_auth unary calls over a Channel and turns each reply into a typed answer or a Status.
 * unary_exchange refuses a channel that is not ready, sends the encoded and framed request with
 * what is left of the deadline, and hands the raw result to interpret_reply. decode_reply then
 * passes a failed exchange through unchanged and decodes the message bytes into M, keeping the
 * reply's metadata. Each stub method chains these two steps for its own method id.
 */
#include "grpc/stubs.h"

#include <chrono>
#include <cstdint>
#include <span>

#include "generated/sys_auth/codec.h"

namespace vt::platform {
namespace {

// A decoding failure becomes an Internal status that carries the decoder's own message text.
template <class M>
vt::expected<Response<M>, Status> decode_reply(vt::expected<UnaryReply, Status> reply) {
  if (!reply)
    return vt::unexpected(std::move(reply).error());
  // Views the reply's message bytes as unsigned bytes in place, for the decoder.
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(reply->message.data()), reply->message.size());
  auto decoded = decode_message<M>(bytes);
  if (!decoded)
    return vt::unexpected(Status(StatusCode::internal, decoded.error().message()));
  return Response<M>{std::move(*decoded), std::move(reply->metadata)};
}

}  // namespace

asio::awaitable<vt::expected<UnaryReply, Status>> unary_exchange(
    Channel& channel, const MethodId& method, const google::protobuf::MessageLite& request) {
  if (auto reason = channel.connection().not_ready_reason()) {
    co_return vt::unexpected(Status(StatusCode::unknown, "Service was not ready: " + *reason));
  }
  // What is left of the call's deadline, for the daemon to know when its answer stops mattering.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(channel.deadline() - CallLimits::Clock::now());
  auto raw = co_await channel.connection().exchange(method.path,
                                                    frame_message(encode_message(request)), left);
  co_return interpret_reply(std::move(raw));
}

asio::awaitable<vt::expected<Response<sys_auth::InteractiveAuthAsyncResponse>, Status>>
SystemAuthInteractiveClient::interactive_auth_async(sys_auth::InteractiveAuthAsyncRequest request) {
  co_return decode_reply<sys_auth::InteractiveAuthAsyncResponse>(
      co_await unary_exchange(*channel_, INTERACTIVE_AUTH_ASYNC, request));
}

asio::awaitable<vt::expected<Response<sys_auth::TokenAuthResponse>, Status>>
SystemAuthTokenClient::token_auth(sys_auth::TokenAuthRequest request) {
  co_return decode_reply<sys_auth::TokenAuthResponse>(
      co_await unary_exchange(*channel_, TOKEN_AUTH, request));
}

}  // namespace vt::platform
