/*
 * Tests for the sys_auth codec. They pin encoded bytes exactly, then check decoding in three ways:
 * accepted inputs are rendered to one line of text, refusals are compared by full message text,
 * and deeply nested groups must be refused. wire builds byte strings from integers, and bytes_of
 * views a string as an unsigned byte span.
 */
#include "generated/sys_auth/codec.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::platform {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  // This is a view, not a copy: s must outlive the span, which holds here because every argument
  // is a named string or a case's member.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string wire(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes)
    out.push_back(static_cast<char>(b));
  return out;
}

TEST(SysAuthEncode, RequestsAreByteExact) {
  sys_auth::InteractiveAuthAsyncRequest no_hint;
  // An unset field encodes to nothing.
  EXPECT_EQ(encode_message(no_hint), "");

  sys_auth::InteractiveAuthAsyncRequest empty_hint;
  empty_hint.set_login_hint("");
  // An explicitly set empty string still emits tag 0x0a (field 1, length-delimited) and length 0,
  // so the field's presence is kept.
  EXPECT_EQ(encode_message(empty_hint), wire({0x0a, 0x00}));

  sys_auth::InteractiveAuthAsyncRequest hint;
  hint.set_login_hint("alice@example.org");
  EXPECT_EQ(encode_message(hint), wire({0x0a, 17}) + "alice@example.org");

  sys_auth::InteractiveAuthAsyncRequest long_hint;
  long_hint.set_login_hint(std::string(200, 'x'));
  // The length 200 takes two varint bytes: 0xc8 carries the low seven bits, 72, plus a
  // continuation bit, and 0x01 adds 128, giving 200.
  EXPECT_EQ(encode_message(long_hint), wire({0x0a, 0xc8, 0x01}) + std::string(200, 'x'));

  sys_auth::TokenAuthRequest token;
  token.set_token("one-time");
  EXPECT_EQ(encode_message(token), wire({0x12, 8}) + "one-time");

  sys_auth::TokenAuthRequest empty_token;
  EXPECT_EQ(encode_message(empty_token), "");
}

TEST(SysAuthDecode, InteractiveResponse) {
  // An empty span is a valid message with every field at its default.
  auto empty = decode_message<sys_auth::InteractiveAuthAsyncResponse>({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->url(), "");
  EXPECT_EQ(empty->header_token(), "");

  // A later occurrence of a string field replaces the earlier one.
  const std::string twice = wire({0x0a, 1}) + "a" + wire({0x12, 1}) + "t" + wire({0x0a, 1}) + "b";
  auto decoded = decode_message<sys_auth::InteractiveAuthAsyncResponse>(bytes_of(twice));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->url(), "b");
  EXPECT_EQ(decoded->header_token(), "t");

  // 0xc3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
  const std::string bad_utf8 = wire({0x0a, 2, 0xc3, 0x28});
  auto refused = decode_message<sys_auth::InteractiveAuthAsyncResponse>(bytes_of(bad_utf8));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "failed to decode Protobuf message: InteractiveAuthAsyncResponse.url: invalid string "
            "value: data is not UTF-8 encoded");
}

struct TokenCase {
  const char* name;
  std::string bytes;
  // Rendering of the decoded message, see render() below.
  std::string expected;
};

// render writes every field with a label, writes "token=none" when the token is absent, and writes
// a timestamp as seconds.nanos only when it is present.
std::string render(const sys_auth::TokenAuthResponse& r) {
  std::string out = r.successful() ? "ok" : "no";
  out += " session=" + r.session_id();
  if (!r.has_token())
    return out + " token=none";
  const auto& t = r.token();
  out += " user=" + t.preferred_username() + " iss=" + t.iss() + " sub=" + t.sub() +
         " jti=" + t.jti() + " aud=[";
  for (const auto& a : t.aud())
    out += a + ";";
  out += "]";
  auto ts = [&](const char* label, bool has, const sys_auth::Timestamp& v) {
    if (has)
      out += fmt::format(" {}={}.{}", label, v.seconds(), v.nanos());
  };
  ts("exp", t.has_exp(), t.exp());
  ts("nbf", t.has_nbf(), t.nbf());
  ts("iat", t.has_iat(), t.iat());
  return out;
}

std::string token_field(const std::string& token_body) {
  // The length is written as one byte, so this is correct only for bodies under 128 bytes.
  return wire({0x12, static_cast<int>(token_body.size())}) + token_body;
}

TEST(SysAuthDecode, TokenResponseWireCases) {
  // Field 1, length-delimited, holding five bytes.
  const std::string user = wire({0x0a, 5}) + "alice";
  // Tags 0x48 to 0x4d are field 9 with each wire type; field 9 is not in any table, so it is
  // skipped. The timestamp case sets nanos with varint 0x85 0x80 0x80 0x80 0x10, which is 5 +
  // 2^32; its low 32 bits give 5, merged with seconds 7 from the first occurrence.
  const std::vector<TokenCase> cases = {
      {"no fields", "", "no session= token=none"},
      {"empty token present", wire({0x08, 1, 0x12, 0}), "ok session= user= iss= sub= jti= aud=[]"},
      {"aud in wire order",
       token_field(wire({0x22, 1}) + "c" + wire({0x22, 1}) + "a" + wire({0x22, 1}) + "b"),
       "no session= user= iss= sub= jti= aud=[c;a;b;]"},
      {"unknown varint", token_field(wire({0x48, 0x96, 0x01}) + user),
       "no session= user=alice iss= sub= jti= aud=[]"},
      {"unknown fixed64", token_field(wire({0x49, 1, 2, 3, 4, 5, 6, 7, 8}) + user),
       "no session= user=alice iss= sub= jti= aud=[]"},
      {"unknown length-delimited", token_field(wire({0x4a, 2, 0xff, 0xfe}) + user),
       "no session= user=alice iss= sub= jti= aud=[]"},
      {"unknown group", token_field(wire({0x4b, 0x08, 0x01, 0x4c}) + user),
       "no session= user=alice iss= sub= jti= aud=[]"},
      {"unknown fixed32", token_field(wire({0x4d, 1, 2, 3, 4}) + user),
       "no session= user=alice iss= sub= jti= aud=[]"},
      {"token occurrences merge",
       token_field(user) + token_field(wire({0x12, 1}) + "i") + wire({0x1a, 2}) + "s1",
       "no session=s1 user=alice iss=i sub= jti= aud=[]"},
      {"timestamps merge and nanos keeps low 32 bits",
       token_field(wire({0x2a, 2, 0x08, 0x07}) +
                   wire({0x2a, 6, 0x10, 0x85, 0x80, 0x80, 0x80, 0x10})),
       "no session= user= iss= sub= jti= aud=[] exp=7.5"},
      {"later bool wins", wire({0x08, 1, 0x08, 0}), "no session= token=none"},
      {"true without token", wire({0x08, 1}), "ok session= token=none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_message<sys_auth::TokenAuthResponse>(bytes_of(c.bytes));
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(render(*decoded), c.expected);
  }
}

TEST(SysAuthDecode, TokenResponseRefusals) {
  // Errors in a field carry the message path, while structural ones have none. Key 0x80 0x80 0x80
  // 0x80 0x10 is 2^32, beyond a valid key, and the last case is an eleven-byte varint.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {wire({0x0a, 0x00}), "TokenAuthResponse.successful: invalid wire type: 2 (expected 0)"},
      {wire({0x10, 0x01}), "TokenAuthResponse.token: invalid wire type: 0 (expected 2)"},
      {token_field(wire({0x25, 1, 2, 3, 4})),
       "TokenAuthResponse.token: Token.aud: invalid wire "
       "type: 5 (expected 2)"},
      {token_field(wire({0x2a, 2, 0x0a, 0x00})),
       "TokenAuthResponse.token: Token.exp: Timestamp.seconds: invalid wire type: 2 (expected 0)"},
      {token_field(wire({0x0a, 1, 0xff})),
       "TokenAuthResponse.token: Token.preferred_username: invalid string value: data is not "
       "UTF-8 encoded"},
      {wire({0x80, 0x80, 0x80, 0x80, 0x10}), "invalid key value: 4294967296"},
      {wire({0x0e}), "invalid wire type value: 6"},
      {wire({0x0f}), "invalid wire type value: 7"},
      {wire({0x00, 0x00}), "invalid field number: 0"},
      {wire({0x1a, 0x05, 'a'}), "TokenAuthResponse.session_id: buffer underflow"},
      {wire({0x4c}), "unexpected end group tag"},
      {wire({0x4b, 0x08}), "invalid varint"},
      {wire({0x4b}), "unterminated group"},
      {wire({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
       "TokenAuthResponse.successful: invalid varint"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    auto decoded = decode_message<sys_auth::TokenAuthResponse>(bytes_of(bytes));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "failed to decode Protobuf message: " + reason);
  }
}

TEST(SysAuthDecode, DeeplyNestedGroupsAreRefusedNotOverflowed) {
  std::string bytes;
  // 5000 open-group tags for field 9 are nested, never closed. A depth limit refuses them before
  // they could exhaust the stack.
  for (int i = 0; i < 5000; ++i)
    bytes += wire({0x4b});
  auto decoded = decode_message<sys_auth::TokenAuthResponse>(bytes_of(bytes));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(),
            "failed to decode Protobuf message: recursion limit reached");
}

}  // namespace
}  // namespace vt::platform
