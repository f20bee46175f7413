/*
 * Tests the codec in four groups. A table of outcomes is checked byte for byte against
 * hand-written frames and decoded back. A table of message bytes must give an outcome or a named
 * decoding fault, with check_wire and the generated parser agreeing on each. fit_to_frame is
 * checked at and past MAX_OUTCOME_TEXT, and ResultPipeError display texts are checked. Each
 * expected frame's first byte is the little-endian count of the bytes after the prefix.
 */
#include "result_frame/frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "result_frame/auth_result.pb.h"
#include "result_frame/tests/frame_bytes.h"

namespace vt::platform {
namespace {

using testing::bytes;
using testing::concat;

struct FrameCase {
  std::string name;
  Outcome outcome;
  std::vector<std::byte> frame;
};
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

// The keys follow the protocol-buffers tag rule (field << 3 | wire type): 0A username, 10
// cancelled, 1A error. The lengths sit at varint boundaries: 127 fits one length byte (7F), so the
// prefix is 1 + 1 + 127 = 0x81, while 128 needs two (80 01), giving 1 + 2 + 128 = 0x83. A length
// of 200 is C8 01, prefix 0xCB = 203.
std::vector<FrameCase> frame_cases() {
  const std::string text200(200, 'e');
  const std::string text127(127, 'u');
  const std::string text128(128, 'u');
  return {
      {"cancelled", Outcome::cancelled(), bytes("02 00 00 00 10 01")},
      {"username_abc", Outcome::username("abc"), bytes("05 00 00 00 0A 03", "abc")},
      {"username_empty", Outcome::username(""), bytes("02 00 00 00 0A 00")},
      {"error_empty", Outcome::error(""), bytes("02 00 00 00 1A 00")},
      {"error_token_validation", Outcome::error("token validation failed"),
       bytes("19 00 00 00 1A 17", "token validation failed")},
      {"error_200_bytes", Outcome::error(text200), bytes("CB 00 00 00 1A C8 01", text200)},
      {"username_127_bytes", Outcome::username(text127), bytes("81 00 00 00 0A 7F", text127)},
      {"username_128_bytes", Outcome::username(text128), bytes("83 00 00 00 0A 80 01", text128)},
      {"username_utf8", Outcome::username("zoë"), bytes("06 00 00 00 0A 04 7A 6F C3 AB")},
  };
}

class FrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTable, EncodesByteForByte) {
  EXPECT_EQ(encode_frame(GetParam().outcome), GetParam().frame);
}

TEST_P(FrameTable, DecodesBack) {
  const auto& frame = GetParam().frame;
  // decode_message takes only the message, so the four prefix bytes are skipped.
  const auto decoded = decode_message(std::span(frame).subspan(FRAME_PREFIX_SIZE));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display_text();
  EXPECT_EQ(*decoded, GetParam().outcome);
}

// Each case's name becomes its test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Outcomes, FrameTable, ::testing::ValuesIn(frame_cases()),
                         [](const auto& test) { return test.param.name; });

struct DecodeCase {
  std::string name;
  std::vector<std::byte> message;
  // Either the outcome or the display text of the error.
  std::optional<Outcome> outcome;
  std::string error;
};
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

// Opens `depth` field-4 groups, closes them, then adds a cancelled member. With 101, the walk
// fails at the start tag at offset 100, the 101st byte.
std::vector<std::byte> nested_groups(int depth) {
  std::vector<std::byte> open(static_cast<std::size_t>(depth), std::byte{0x23});   // field 4, start
  std::vector<std::byte> close(static_cast<std::size_t>(depth), std::byte{0x24});  // field 4, end
  return concat(concat(open, close), bytes("10 01"));
}

// The bad tags are built by the same rule: 02 is field 0 with wire type 2, 0F is field 1 with wire
// type 7, 2D is field 5 fixed32, and 2C ends a group of field 5. Offsets count bytes from the
// start of the message.
std::vector<DecodeCase> decode_cases() {
  return {
      {"empty_message", {}, std::nullopt, "AuthResult frame had no outcome set"},
      {"only_unknown_fields", bytes("20 05 2A 01 FF 35 00 00 00 00"), std::nullopt,
       "AuthResult frame had no outcome set"},
      {"last_member_wins", bytes("0A 01 61 10 01"), Outcome::cancelled(), ""},
      {"error_after_cancelled", bytes("10 01 1A 01 78"), Outcome::error("x"), ""},
      {"cancelled_false_is_still_cancelled", bytes("10 00"), Outcome::cancelled(), ""},
      {"cancelled_long_varint", bytes("10 81 80 80 80 80 80 80 80 80 01"), Outcome::cancelled(),
       ""},
      {"known_number_wrong_wire_type_is_skipped", bytes("08 05 0A 01 61"), Outcome::username("a"),
       ""},
      {"unknown_group_skipped", bytes("23 0A 01 FF 24 1A 01 65"), Outcome::error("e"), ""},
      {"hundred_nested_groups", nested_groups(100), Outcome::cancelled(), ""},
      {"zero_tag", bytes("00"), std::nullopt, "frame decoding error: zero tag at offset 0"},
      {"field_number_zero", bytes("02 00"), std::nullopt,
       "frame decoding error: field number 0 at offset 0"},
      {"wire_type_7", bytes("0F"), std::nullopt,
       "frame decoding error: invalid wire type 7 of field 1 at offset 0"},
      {"truncated_tag", bytes("80"), std::nullopt,
       "frame decoding error: truncated tag at offset 0"},
      {"overlong_tag", bytes("80 80 80 80 80 01"), std::nullopt,
       "frame decoding error: overlong tag at offset 0"},
      {"truncated_varint", bytes("10"), std::nullopt,
       "frame decoding error: truncated varint of field 2 at offset 1"},
      {"overlong_varint", bytes("10 80 80 80 80 80 80 80 80 80 80 01"), std::nullopt,
       "frame decoding error: overlong varint of field 2 at offset 1"},
      {"text_longer_than_message", bytes("0A 03 61 62"), std::nullopt,
       "frame decoding error: length 3 of field 1 at offset 1 exceeds the 2 bytes left"},
      {"truncated_fixed32", bytes("2D 00 00"), std::nullopt,
       "frame decoding error: truncated 4-byte value of field 5 at offset 1"},
      {"invalid_utf8_username", bytes("0A 01 FF"), std::nullopt,
       "frame decoding error: invalid UTF-8 in field username at offset 1"},
      {"surrogate_in_error", bytes("1A 03 ED A0 80"), std::nullopt,
       "frame decoding error: invalid UTF-8 in field error at offset 1"},
      {"stray_end_group", bytes("10 01 24"), std::nullopt,
       "frame decoding error: unexpected end-group tag of field 4 at offset 2"},
      {"mismatched_end_group", bytes("23 2C"), std::nullopt,
       "frame decoding error: unexpected end-group tag of field 5 at offset 1"},
      {"unterminated_group", bytes("23 10 01"), std::nullopt,
       "frame decoding error: group of field 4 is not terminated"},
      {"hundred_and_one_nested_groups", nested_groups(101), std::nullopt,
       "frame decoding error: groups nested deeper than 100 at offset 100"},
  };
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesOutcomeOrNamesTheFault) {
  const auto& param = GetParam();
  const auto decoded = decode_message(param.message);
  if (param.outcome) {
    ASSERT_TRUE(decoded.has_value()) << decoded.error().display_text();
    EXPECT_EQ(*decoded, *param.outcome);
  } else {
    // The streamed text is built only when the assertion fails, which is exactly when decoded
    // holds an outcome.
    ASSERT_FALSE(decoded.has_value()) << to_string(*decoded);
    EXPECT_EQ(decoded.error().display_text(), param.error);
  }
}

// The walk that names faults must judge exactly like the generated parser.
TEST_P(DecodeTable, AgreesWithTheGeneratedParser) {
  // Only a decoding error counts as rejection: no_outcome comes from a message the parser accepts,
  // so it must agree with library_accepts being true.
  const auto& message = GetParam().message;
  AuthResult parsed;
  const bool library_accepts =
      parsed.ParseFromArray(message.data(), static_cast<int>(message.size()));
  const auto decoded = decode_message(message);
  const bool decoding_failed =
      !decoded.has_value() && decoded.error().kind() == ResultPipeError::Kind::decoding;
  EXPECT_EQ(library_accepts, !decoding_failed);
}

INSTANTIATE_TEST_SUITE_P(Messages, DecodeTable, ::testing::ValuesIn(decode_cases()),
                         [](const auto& test) { return test.param.name; });

// What fits one frame goes as it is; an error text has its controls escaped and past the limit
// is cut at a character or escape and marked, a user name past it becomes an error and is
// otherwise never changed. Every result stays within the readers' limit.
TEST(FitToFrame, KeepsEveryFrameWithinTheLimit) {
  const std::string at_limit(MAX_OUTCOME_TEXT, 'x');
  // Two-byte characters straddling the cut point.
  std::string multibyte;
  while (multibyte.size() < MAX_OUTCOME_TEXT + 10)
    multibyte += "\u00e9";
  struct Case {
    const char* name;
    Outcome outcome;
    Outcome fitted;
  };
  // MAX_OUTCOME_TEXT - 3 'x' plus the 3-byte "…" make exactly MAX_OUTCOME_TEXT bytes.
  const std::string cut_x = std::string(MAX_OUTCOME_TEXT - 3, 'x') + "\u2026";
  // A 2-byte character cannot be split: 65529 bytes of room round down to 65528, then the mark is
  // added, 65531 bytes in all.
  const std::string cut_e = multibyte.substr(0, (MAX_OUTCOME_TEXT - 3) / 2 * 2) + "\u2026";
  // In the escape case, MAX - 5 'x' and two \x01 fit by length, but each \x01 is escaped to 4
  // bytes. Keeping even the first escape with the mark would need MAX - 5 + 4 + 3 = MAX + 2 bytes,
  // so both escapes are dropped.
  const Case cases[] = {
      {"error at the limit", Outcome::error(at_limit), Outcome::error(at_limit)},
      {"error one over", Outcome::error(at_limit + "y"), Outcome::error(cut_x)},
      {"error of two-byte characters", Outcome::error(multibyte), Outcome::error(cut_e)},
      {"user name at the limit", Outcome::username(at_limit), Outcome::username(at_limit)},
      {"user name one over", Outcome::username(at_limit + "y"),
       Outcome::error(std::string(USER_NAME_TOO_LONG_TEXT))},
      {"cancelled", Outcome::cancelled(), Outcome::cancelled()},
      {"a daemon's message with C1 controls",
       Outcome::error("code: 'Unknown error', message: \"a\xc2\x9b"
                      "31mb\xc2\x85\""),
       Outcome::error("code: 'Unknown error', message: \"a\\u009b31mb\\u0085\"")},
      {"C0 controls and DEL", Outcome::error("a\x1b[2Jb\nc\x7f"),
       Outcome::error("a\\x1b[2Jb\\x0ac\\x7f")},
      {"bidirectional overrides, isolates and marks",
       Outcome::error("\u202eexe.pdf\u202c \u2066x\u2069 \u200e\u200f\u061c"),
       Outcome::error("\\u202eexe.pdf\\u202c \\u2066x\\u2069 \\u200e\\u200f\\u061c")},
      {"other format controls", Outcome::error("a\u200bb\ufeffc\U000E0001"),
       Outcome::error("a\\u200bb\\ufeffc\\U000e0001")},
      {"letters of other scripts stay", Outcome::error("\u05d0\u0628 \u00e9"),
       Outcome::error("\u05d0\u0628 \u00e9")},
      {"an escape that no longer fits with the mark",
       Outcome::error(std::string(MAX_OUTCOME_TEXT - 5, 'x') + "\x01\x01"),
       Outcome::error(std::string(MAX_OUTCOME_TEXT - 5, 'x') + "\u2026")},
      {"a user name keeps its characters", Outcome::username("a\u202eb\x01"),
       Outcome::username("a\u202eb\x01")},
  };
  for (const Case& c : cases) {
    const Outcome fitted = fit_to_frame(c.outcome);
    EXPECT_EQ(fitted, c.fitted) << c.name;
    // The tightest case is a user name at the limit: 1 key byte + 3 length bytes + 65532 = 65536 =
    // MAX_FRAME_LENGTH.
    EXPECT_LE(encode_frame(fitted).size() - FRAME_PREFIX_SIZE, MAX_FRAME_LENGTH) << c.name;
  }
}

// The error-code form takes the system's message for the code, and frame_too_large prints the
// largest 32-bit value in full.
TEST(ResultPipeError, DisplayTexts) {
  EXPECT_EQ(ResultPipeError::io(std::make_error_code(std::errc::broken_pipe)).display_text(),
            "pipe I/O error: " + std::make_error_code(std::errc::broken_pipe).message());
  EXPECT_EQ(ResultPipeError::io("failed to write whole buffer").display_text(),
            "pipe I/O error: failed to write whole buffer");
  EXPECT_EQ(ResultPipeError::decoding("why").display_text(), "frame decoding error: why");
  EXPECT_EQ(ResultPipeError::frame_too_large(4294967295u).display_text(),
            "frame of 4294967295 bytes exceeds limit");
  EXPECT_EQ(ResultPipeError::no_outcome().display_text(), "AuthResult frame had no outcome set");
}

}  // namespace
}  // namespace vt::platform
