// Where the strict and the lenient policy part ways: the same bytes against the same rules, one
// verdict per policy. What both do alike is covered through the codecs that use them.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protobuf_wire/wire_check.h"

namespace vt::protobuf_wire {
namespace {

// Inner gives nested faults a second message level, with a varint field 1 and a string field 2.
constexpr std::array INNER_FIELDS{
    FieldRule{1, "count", FieldKind::int64},
    FieldRule{2, "label", FieldKind::string},
};
constexpr MessageRule INNER{"Inner", INNER_FIELDS};

// Probe is the top message every case is checked against; field 3 leads into Inner, and field 4 is
// unknown to it.
constexpr std::array PROBE_FIELDS{
    FieldRule{1, "text", FieldKind::string},
    FieldRule{2, "flag", FieldKind::boolean},
    FieldRule{3, "inner", FieldKind::message, &INNER},
};
constexpr MessageRule PROBE{"Probe", PROBE_FIELDS};

// Parses hex pairs separated by spaces, so "1A 02" becomes the bytes 0x1A and 0x02.
std::vector<std::byte> from_hex(std::string_view hex) {
  std::vector<std::byte> out;
  std::istringstream in{std::string(hex)};
  std::string pair;
  while (in >> pair)
    out.push_back(static_cast<std::byte>(std::stoul(pair, nullptr, 16)));
  return out;
}

// nullopt: the bytes are accepted.
using Verdict = std::optional<std::string>;

struct PolicyCase {
  std::string name;
  std::string hex;
  Verdict strict;
  Verdict lenient;
};
// Lets gtest print a failing case as its name and bytes instead of raw memory.
void PrintTo(const PolicyCase& c, std::ostream* out) {
  *out << c.name << ": " << c.hex;
}

std::vector<PolicyCase> policy_cases() {
  // Worked case: key bytes "90 80 80 80 10" add 0x10 and 0x10 shifted by 28 into 4294967312.
  // Strict refuses a key past 32 bits, while lenient cuts it to 0x10, field 2 of wire type 0, the
  // boolean flag, and reads its value 01. Likewise "1A 01 23" gives Inner one byte, a start-group
  // key of field 4 with nothing after it.
  return {
      {"known_field_of_another_wire_type", "08 01", "Probe.text: invalid wire type: 0 (expected 2)",
       std::nullopt},
      {"nested_known_field_of_another_wire_type", "1A 02 0A 00",
       "Probe.inner: Inner.count: invalid wire type: 2 (expected 0)", std::nullopt},
      {"end_group_tag_of_a_known_field", "0C", "Probe.text: invalid wire type: 4 (expected 2)",
       "unexpected end-group tag of field 1 at offset 0"},
      {"key_of_six_bytes", "90 80 80 80 80 00 01", std::nullopt, "overlong tag at offset 0"},
      {"key_past_32_bits_is_cut_only_when_lenient", "90 80 80 80 10 01",
       "invalid key value: 4294967312", std::nullopt},
      {"length_of_six_bytes", "0A 81 80 80 80 80 00 61", std::nullopt,
       "overlong length of field 1 at offset 1"},
      {"zero_key", "00", "invalid field number: 0", "zero tag at offset 0"},
      {"end_group_tag_of_field_0", "04", "invalid field number: 0",
       "unexpected end-group tag of field 0 at offset 0"},
      {"wire_type_6_of_field_0", "06", "invalid wire type value: 6", "field number 0 at offset 0"},
      {"truncated_varint_in_nested_message", "1A 02 08 80",
       "Probe.inner: Inner.count: invalid varint", "truncated varint of field 1 at offset 3"},
      {"invalid_utf8_in_nested_message", "1A 03 12 01 FF",
       "Probe.inner: Inner.label: invalid string value: data is not UTF-8 encoded",
       "invalid UTF-8 in field label at offset 3"},
      {"nested_length_past_its_message", "1A 02 12 05 61 62 63 64 65",
       "Probe.inner: Inner.label: buffer underflow",
       "length 5 of field 2 at offset 3 exceeds the 0 bytes left"},
      {"unterminated_group_in_nested_message", "1A 01 23", "Probe.inner: unterminated group",
       "group of field 4 is not terminated"},
  };
}

class PolicyTable : public ::testing::TestWithParam<PolicyCase> {};

// A failed check yields its error text, and success maps to nullopt, so one comparison covers both
// outcomes.
Verdict verdict(const PolicyCase& c, Policy policy) {
  const auto bytes = from_hex(c.hex);
  auto checked = check_wire(bytes, PROBE, policy);
  if (checked)
    return std::nullopt;
  return std::move(checked).error();
}

TEST_P(PolicyTable, Strict) {
  EXPECT_EQ(verdict(GetParam(), Policy::strict), GetParam().strict);
}

TEST_P(PolicyTable, Lenient) {
  EXPECT_EQ(verdict(GetParam(), Policy::lenient), GetParam().lenient);
}

// The third argument names each instance after its case, so a failure report names the bytes that
// caused it.
INSTANTIATE_TEST_SUITE_P(Bytes, PolicyTable, ::testing::ValuesIn(policy_cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vt::protobuf_wire
