// The frame a relaunch travels in: what a peer sends is read back exactly, and anything short,
// long or oversized is no launch at all.
#include "relaunch_message.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vt::standin {
namespace {

std::string body_of(const std::string& frame) {
  return frame.substr(kRelaunchHeadSize);
}

std::array<char, kRelaunchHeadSize> head_of(const std::string& frame) {
  std::array<char, kRelaunchHeadSize> head{};
  frame.copy(head.data(), head.size());
  return head;
}

const RelaunchMessage kLaunch{{"/opt/vantorine/vt_cef", "--probe-mark=second", "", "naïve ✓"},
                              "/home/élodie"};

TEST(RelaunchMessage, AFrameReadsBackAsSent) {
  const std::string frame = encode_relaunch(kLaunch);
  EXPECT_EQ(relaunch_body_size(head_of(frame)), frame.size() - kRelaunchHeadSize);
  EXPECT_EQ(decode_relaunch_body(body_of(frame)), kLaunch);
  const RelaunchMessage empty{};
  EXPECT_EQ(decode_relaunch_body(body_of(encode_relaunch(empty))), empty);
}

TEST(RelaunchMessage, ABrokenBodyIsNoLaunch) {
  const std::string body = body_of(encode_relaunch(kLaunch));
  for (std::size_t size = 0; size < body.size(); ++size) {
    EXPECT_EQ(decode_relaunch_body(body.substr(0, size)), std::nullopt) << "cut at " << size;
  }
  EXPECT_EQ(decode_relaunch_body(body + "x"), std::nullopt);
  // A count no body of this size can hold.
  EXPECT_EQ(decode_relaunch_body(std::string("\xff\xff\xff\x0f", 4) + body.substr(4)),
            std::nullopt);
}

TEST(RelaunchMessage, AnOversizedHeadIsRefused) {
  const auto head = [](std::uint32_t size) {
    std::array<char, kRelaunchHeadSize> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<char>((size >> (8 * i)) & 0xFFU);
    }
    return out;
  };
  EXPECT_EQ(relaunch_body_size(head(kRelaunchBodyLimit)), kRelaunchBodyLimit);
  EXPECT_EQ(relaunch_body_size(head(kRelaunchBodyLimit + 1)), std::nullopt);
  EXPECT_EQ(relaunch_body_size(head(0xFFFFFFFFU)), std::nullopt);
}

}  // namespace
}  // namespace vt::standin
