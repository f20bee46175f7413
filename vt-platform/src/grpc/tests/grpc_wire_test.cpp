#include "grpc/grpc_wire.h"

#include <gtest/gtest.h>

#include "grpc/daemon_client_error.h"
#include "grpc/status.h"

namespace vt::platform {
namespace {

TEST(StatusText, DescriptionsQuotingAndCause) {
  EXPECT_EQ(Status(StatusCode::unavailable, "down").message(),
            "code: 'The service is currently unavailable', message: \"down\"");
  EXPECT_EQ(Status(StatusCode::not_found, "").message(),
            "code: 'Some requested entity was not found'");
  EXPECT_EQ(Status(StatusCode::internal, "a\"b\\c\nd\x01").message(),
            "code: 'Internal error', message: \"a\\\"b\\\\c\\nd\\u{1}\"");
  EXPECT_EQ(Status(StatusCode::unavailable, "lost", "closed").message(),
            "code: 'The service is currently unavailable', message: \"lost\", source: closed");
  EXPECT_EQ(status_code_description(StatusCode::ok), "The operation completed successfully");
  EXPECT_EQ(status_code_description(StatusCode::unauthenticated),
            "The request does not have valid authentication credentials");
  EXPECT_EQ(status_code_from_number(17), StatusCode::unknown);
  EXPECT_EQ(DaemonClientError::socket_not_found().message(), "socket not found");
  EXPECT_EQ(DaemonClientError::other("os text").message(), "os text");
}

TEST(GrpcWire, GrpcMessagePercentDecoding) {
  EXPECT_EQ(decode_grpc_message("plain text"), "plain text");
  EXPECT_EQ(decode_grpc_message("a%20b%25c"), "a b%c");
  EXPECT_EQ(decode_grpc_message("%C3%BC"), "\xc3\xbc");
  EXPECT_EQ(decode_grpc_message("bad %zz and %4"), "bad %zz and %4");
  EXPECT_EQ(decode_grpc_message("%FF"), "\xef\xbf\xbd");
}

RawReply ok_reply(std::string body) {
  RawReply r;
  r.http_status = 200;
  r.headers = {{"content-type", "application/grpc"}};
  r.trailers = {{"grpc-status", "0"}};
  r.trailers_seen = true;
  r.body = std::move(body);
  return r;
}

TEST(GrpcWire, InterpretReply) {
  auto one = interpret_reply(ok_reply(frame_message("abc")));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->message, "abc");
  EXPECT_EQ(one->metadata.size(), 2U);

  auto empty_message = interpret_reply(ok_reply(frame_message("")));
  ASSERT_TRUE(empty_message);
  EXPECT_EQ(empty_message->message, "");

  struct Case {
    const char* name;
    RawReply reply;
    std::string text;
  };
  RawReply trailers_only;
  trailers_only.http_status = 200;
  trailers_only.headers = {{"grpc-status", "14"}, {"grpc-message", "gone%21"}};
  RawReply http_only;
  http_only.http_status = 503;
  RawReply reset;
  reset.http_status = 200;
  reset.reset_code = 8;
  RawReply lost;
  lost.lost_connection = "connection closed by the daemon";
  RawReply bad_code = ok_reply("");
  bad_code.trailers = {{"grpc-status", "x1"}};
  RawReply compressed = ok_reply(std::string("\x01\0\0\0\0", 5));
  RawReply oversized;
  oversized.oversized = "response message larger than 4194304 bytes";
  RawReply no_status = ok_reply(frame_message("a"));
  no_status.trailers.clear();
  RawReply reset_early;
  reset_early.reset_by_daemon = true;
  RawReply reset_without_status = ok_reply("");
  reset_without_status.trailers.clear();
  reset_without_status.trailers_seen = false;
  reset_without_status.reset_by_daemon = true;
  RawReply unreadable;
  unreadable.unreadable = "header field larger than 65536 bytes";
  unreadable.lost_connection = "HTTP/2 session ended";

  const std::vector<Case> cases = {
      {"trailers-only", trailers_only,
       "code: 'The service is currently unavailable', message: \"gone!\""},
      {"http status", http_only,
       "code: 'The service is currently unavailable', message: \"daemon answered with HTTP "
       "status 503\""},
      {"reset", reset,
       "code: 'The operation was cancelled', message: \"stream reset by the daemon with error "
       "code 8\""},
      {"lost", lost,
       "code: 'The service is currently unavailable', message: \"connection to the daemon was "
       "lost\", source: connection closed by the daemon"},
      {"no message", ok_reply(""),
       "code: 'Internal error', message: \"Missing response message.\""},
      {"two messages", ok_reply(frame_message("a") + frame_message("b")),
       "code: 'Internal error', message: \"more than one response message\""},
      {"truncated", ok_reply(frame_message("abc").substr(0, 6)),
       "code: 'Internal error', message: \"incomplete response message\""},
      {"short prefix", ok_reply(std::string("\0\0", 2)),
       "code: 'Internal error', message: \"incomplete response message\""},
      {"compressed", compressed,
       "code: 'Internal error', message: \"compressed response message without an agreed "
       "encoding\""},
      {"unparsable grpc-status", bad_code, "code: 'Unknown error'"},
      {"oversized", oversized,
       "code: 'Some resource has been exhausted', message: \"response message larger than "
       "4194304 bytes\""},
      {"no grpc-status", no_status,
       "code: 'Unknown error', message: \"response carried no grpc-status\""},
      {"reset before answering", reset_early,
       "code: 'Internal error', message: \"the daemon reset the call before answering\""},
      {"reset after the headers", reset_without_status,
       "code: 'Unknown error', message: \"response carried no grpc-status\""},
      {"unreadable", unreadable,
       "code: 'Internal error', message: \"the daemon's answer could not be read: header field "
       "larger than 65536 bytes\""},
  };
  for (const auto& c : cases) {
    auto result = interpret_reply(c.reply);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace vt::platform
