/*
 * Tests the gRPC reply-handling layer. It checks how Status renders its code description, message
 * and source as text, and how grpc-message values are percent-decoded. It checks how gzip and zlib
 * bodies are decompressed under a byte limit, and how interpret_reply turns a RawReply into either
 * the single response message with its metadata or a Status error. Helpers build compressed
 * payloads with zlib and frame them as they arrive on the wire, and most tests are case tables
 * whose expected error text pins down each failure path.
 */
#include "grpc/grpc_wire.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "grpc/daemon_client_error.h"
#include "grpc/message_compression.h"
#include "grpc/status.h"

namespace vt::platform {
namespace {

// The expected strings show the format: the code description in single quotes, the message in
// double quotes only when it is non-empty, and a source suffix when a third argument is given.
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
  // A number outside the known codes, 17 here, maps to unknown instead of failing.
  EXPECT_EQ(status_code_from_number(17), StatusCode::unknown);
  EXPECT_EQ(DaemonClientError::socket_not_found().message(), "socket not found");
  EXPECT_EQ(DaemonClientError::other("os text").message(), "os text");
}

TEST(GrpcWire, GrpcMessagePercentDecoding) {
  EXPECT_EQ(decode_grpc_message("plain text"), "plain text");
  // %20 decodes to a space and %25 to a literal percent, so "a%20b%25c" becomes "a b%c".
  EXPECT_EQ(decode_grpc_message("a%20b%25c"), "a b%c");
  // Decoded bytes are taken as UTF-8, so C3 BC stays one two-byte character.
  EXPECT_EQ(decode_grpc_message("%C3%BC"), "\xc3\xbc");
  // Malformed escapes, a non-hex pair or a truncated one at the end, pass through unchanged.
  EXPECT_EQ(decode_grpc_message("bad %zz and %4"), "bad %zz and %4");
  // A lone 0xFF is not valid UTF-8, so it comes out as U+FFFD, encoded EF BF BD.
  EXPECT_EQ(decode_grpc_message("%FF"), "\xef\xbf\xbd");
}

// Adding 16 to the 15-bit window makes zlib write a gzip header and trailer, while 15 alone gives
// a zlib wrapper.
constexpr int GZIP_BITS = 15 + 16;
constexpr int ZLIB_BITS = 15;

// `data` as one whole gzip (window bits 31) or zlib (15) stream.
std::string compressed(std::string_view data, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound is an upper bound for one-shot output, so one deflate call with Z_FINISH can
  // complete; the string is then trimmed to total_out.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// frame_message writes flag byte 0, and setting it to 1 marks the payload as compressed.
std::string compressed_frame(std::string_view data, int window_bits) {
  std::string frame = frame_message(compressed(data, window_bits));
  frame[0] = '\1';
  return frame;
}

TEST(MessageCompression, GzipAndDeflateDecodeUpToTheLimit) {
  const std::string text = "sign-in " + std::string(1000, 'a');
  for (const auto& [encoding, bits] : {std::pair{"gzip", GZIP_BITS}, {"deflate", ZLIB_BITS}}) {
    // The limit equals the exact decompressed size, so output that reaches the limit exactly is
    // accepted.
    const auto whole = decompress_message(encoding, compressed(text, bits), text.size());
    ASSERT_TRUE(whole) << encoding;
    EXPECT_EQ(*whole, text) << encoding;
    // Even empty input yields a stream with wrapper bytes, which must decode under a limit of 0.
    const auto empty = decompress_message(encoding, compressed("", bits), 0);
    ASSERT_TRUE(empty) << encoding;
    EXPECT_EQ(*empty, "");
  }

  struct Case {
    const char* name;
    std::string encoding;
    std::string body;
    std::size_t limit;
    DecompressError error;
  };
  const std::string gzip = compressed(text, GZIP_BITS);
  // "one byte over the limit" gives a limit of 1007 for the 1008-byte text. "bomb" is 64 MiB of
  // zeros that compresses small but expands past MAX_RESPONSE_MESSAGE_BYTES. Dropping the last 4
  // bytes cuts into the gzip trailer. Bytes after the stream end are rejected, and gzip data sent
  // as deflate does not decode. Only gzip and deflate are accepted: identity and an empty encoding
  // count as not offered.
  const std::vector<Case> cases = {
      {"one byte over the limit", "deflate", compressed(text, ZLIB_BITS), text.size() - 1,
       DecompressError::too_large},
      {"bomb", "gzip", compressed(std::string(64 * 1024 * 1024, '\0'), GZIP_BITS),
       MAX_RESPONSE_MESSAGE_BYTES, DecompressError::too_large},
      {"truncated", "gzip", gzip.substr(0, gzip.size() - 4), MAX_RESPONSE_MESSAGE_BYTES,
       DecompressError::undecodable},
      {"trailing bytes", "gzip", gzip + "x", MAX_RESPONSE_MESSAGE_BYTES,
       DecompressError::undecodable},
      {"other format", "deflate", gzip, MAX_RESPONSE_MESSAGE_BYTES, DecompressError::undecodable},
      {"empty body", "gzip", "", MAX_RESPONSE_MESSAGE_BYTES, DecompressError::undecodable},
      {"encoding not offered", "snappy", gzip, MAX_RESPONSE_MESSAGE_BYTES,
       DecompressError::not_offered},
      {"identity", "identity", text, MAX_RESPONSE_MESSAGE_BYTES, DecompressError::not_offered},
      {"no encoding", "", gzip, MAX_RESPONSE_MESSAGE_BYTES, DecompressError::not_offered},
  };
  for (const auto& c : cases) {
    const auto result = decompress_message(c.encoding, c.body, c.limit);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

// A minimal successful reply (HTTP 200, gRPC content type, a grpc-status 0 trailer, trailers_seen)
// that the cases copy and change one field of.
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
  // The two metadata entries match the one header and one trailer ok_reply sets.
  EXPECT_EQ(one->metadata.size(), 2U);

  auto empty_message = interpret_reply(ok_reply(frame_message("")));
  ASSERT_TRUE(empty_message);
  EXPECT_EQ(empty_message->message, "");

  // The frame is flagged compressed and the grpc-encoding header names gzip, so the payload is
  // decompressed.
  RawReply gzip = ok_reply(compressed_frame("abc", GZIP_BITS));
  gzip.headers.emplace_back("grpc-encoding", "gzip");
  auto decompressed = interpret_reply(gzip);
  ASSERT_TRUE(decompressed) << decompressed.error().message();
  EXPECT_EQ(decompressed->message, "abc");

  struct Case {
    const char* name;
    RawReply reply;
    std::string text;
  };
  // grpc-status comes in the headers with no trailers, and "gone%21" is expected to decode to
  // "gone!".
  RawReply trailers_only;
  trailers_only.http_status = 200;
  trailers_only.headers = {{"grpc-status", "14"}, {"grpc-message", "gone%21"}};
  RawReply http_only;
  // An HTTP 503 without any grpc-status is expected to map to unavailable.
  http_only.http_status = 503;
  RawReply reset;
  reset.http_status = 200;
  // Reset code 8 is expected to surface as a cancelled status.
  reset.reset_code = 8;
  RawReply lost;
  lost.lost_connection = "connection closed by the daemon";
  RawReply bad_code = ok_reply("");
  bad_code.trailers = {{"grpc-status", "x1"}};
  // A five-byte frame prefix with the compressed flag and length zero, but no grpc-encoding
  // header.
  RawReply compressed = ok_reply(std::string("\x01\0\0\0\0", 5));
  RawReply oversized;
  oversized.oversized = "response message larger than 4194304 bytes";
  RawReply no_status = ok_reply(frame_message("a"));
  no_status.trailers.clear();
  RawReply other_encoding = ok_reply(compressed_frame("abc", GZIP_BITS));
  other_encoding.headers.emplace_back("grpc-encoding", "snappy");
  // One byte over the limit compresses into a small frame, so the limit is only reached while
  // decompressing. It yields the same text as a frame rejected as oversized.
  RawReply gzip_bomb =
      ok_reply(compressed_frame(std::string(MAX_RESPONSE_MESSAGE_BYTES + 1, 'a'), GZIP_BITS));
  gzip_bomb.headers.emplace_back("grpc-encoding", "gzip");
  // Gzip bytes labelled as deflate.
  RawReply broken_deflate = ok_reply(compressed_frame("abc", GZIP_BITS));
  broken_deflate.headers.emplace_back("grpc-encoding", "deflate");
  RawReply reset_early;
  reset_early.reset_by_daemon = true;
  // Unlike reset_early, this reply carries HTTP 200 and headers, and the expected texts differ:
  // missing grpc-status here, not a reset before answering.
  RawReply reset_without_status = ok_reply("");
  reset_without_status.trailers.clear();
  reset_without_status.trailers_seen = false;
  reset_without_status.reset_by_daemon = true;
  // Both fields are set, and the expected text uses the unreadable reason, not the lost
  // connection.
  RawReply unreadable;
  unreadable.unreadable = "header field larger than 65536 bytes";
  unreadable.lost_connection = "HTTP/2 session ended";

  // "truncated" keeps the 5-byte prefix plus 1 of 3 payload bytes, and "short prefix" has only 2
  // of the 5 prefix bytes. An unparsable grpc-status "x1" gives unknown with no message.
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
      {"encoding not offered", other_encoding,
       "code: 'Internal error', message: \"compressed response message without an agreed "
       "encoding\""},
      {"decompresses past the limit", gzip_bomb,
       "code: 'Some resource has been exhausted', message: \"response message larger than "
       "4194304 bytes\""},
      {"not in its encoding", broken_deflate,
       "code: 'Internal error', message: \"deflate response message could not be "
       "decompressed\""},
      {"reset before answering", reset_early,
       "code: 'Internal error', message: \"the daemon reset the call before answering\""},
      {"reset after the headers", reset_without_status,
       "code: 'Unknown error', message: \"response carried no grpc-status\""},
      {"unreadable", unreadable,
       "code: 'Internal error', message: \"the daemon's answer could not be read: header field "
       "larger than 65536 bytes\""},
  };
  // Each reply must fail, and the full rendered Status text is compared.
  for (const auto& c : cases) {
    auto result = interpret_reply(c.reply);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace vt::platform
