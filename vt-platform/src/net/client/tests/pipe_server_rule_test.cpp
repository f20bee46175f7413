/*
 * Table-driven test of judge_pipe_server. The function rules on facts about a pipe's server
 * against the caller's own SID. The facts are, in order, the owner SID, an optional session id and
 * an optional further SID. Each RuleCase gives the facts, the caller's SID, and either the exact
 * refusal text or nullopt for acceptance. An acceptance must return no verdict; a refusal must be
 * permission_denied with exactly that text.
 */
#include "net/client/pipe_server_rule.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

constexpr std::string_view SYSTEM = "S-1-5-18";
constexpr std::string_view ADMINISTRATORS = "S-1-5-32-544";
// USER and OTHER_USER differ only in their last number, 1001 against 1002.
constexpr std::string_view USER = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr std::string_view OTHER_USER = "S-1-5-21-1004336348-1177238915-682003330-1002";

struct RuleCase {
  const char* name;
  PipeServerFacts facts;
  std::string_view own_sid;
  // nullopt means the server is accepted.
  std::optional<std::string> refusal;
};

// Lets gtest show a failing case by its name rather than by its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

class PipeServerRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PipeServerRule, AdministrationInSessionZeroOrOurOwnDevelopmentDaemon) {
  const auto& c = GetParam();
  const auto verdict = judge_pipe_server(c.facts, c.own_sid);
  if (!c.refusal) {
    // The streamed message is evaluated only when the expectation fails, that is, when verdict
    // holds a value.
    EXPECT_FALSE(verdict.has_value()) << verdict->message();
    return;
  }
  ASSERT_TRUE(verdict.has_value());
  EXPECT_EQ(verdict->kind(), IoErrorKind::permission_denied);
  EXPECT_EQ(verdict->message(), *c.refusal);
}

const std::string EXPECTED_FOR_SYSTEM = "expected SYSTEM or Administrators in session 0";
// A caller who is a user also accepts its own SID, so its refusal lists that SID at the end.
const std::string EXPECTED_FOR_USER = EXPECTED_FOR_SYSTEM + " or " + std::string(USER);

// The final lambda names each instance after RuleCase::name, for example
// Table/PipeServerRule.SessionUnknown/...
INSTANTIATE_TEST_SUITE_P(
    Table, PipeServerRule,
    ::testing::Values(
        RuleCase{"SystemPipeForTheLogonHost",
                 {std::string(SYSTEM), 0, std::nullopt},
                 SYSTEM,
                 std::nullopt},
        RuleCase{"AdministratorsPipe",
                 {std::string(ADMINISTRATORS), 0, std::string(SYSTEM)},
                 SYSTEM,
                 std::nullopt},
        // An ordinary host cannot read the LocalSystem daemon's token: the owner decides.
        RuleCase{"SystemPipeForAnOrdinaryHost",
                 {std::string(SYSTEM), 0, std::nullopt},
                 USER,
                 std::nullopt},
        RuleCase{
            "OwnDevelopmentDaemon", {std::string(USER), 1, std::string(USER)}, USER, std::nullopt},
        RuleCase{"UsersPipeForTheLogonHost",
                 {std::string(USER), 1, std::string(USER)},
                 SYSTEM,
                 "daemon pipe is owned by " + std::string(USER) + " in session 1, " +
                     EXPECTED_FOR_SYSTEM},
        RuleCase{"AnotherUsersPipe",
                 {std::string(OTHER_USER), 1, std::nullopt},
                 USER,
                 "daemon pipe is owned by " + std::string(OTHER_USER) + " in session 1, " +
                     EXPECTED_FOR_USER},
        // Administrators own what an elevated user makes, in that user's session.
        RuleCase{"ElevatedUsersPipeOutsideSessionZero",
                 {std::string(ADMINISTRATORS), 2, std::nullopt},
                 SYSTEM,
                 "daemon pipe is owned by S-1-5-32-544 in session 2, " + EXPECTED_FOR_SYSTEM},
        RuleCase{"SessionUnknown",
                 {std::string(SYSTEM), std::nullopt, std::nullopt},
                 SYSTEM,
                 "daemon pipe is owned by S-1-5-18 in an unknown session, " + EXPECTED_FOR_SYSTEM},
        RuleCase{"SecondOpinionNamesAnotherUser",
                 {std::string(SYSTEM), 0, std::string(OTHER_USER)},
                 SYSTEM,
                 "daemon pipe server runs as " + std::string(OTHER_USER) +
                     ", expected LocalSystem or S-1-5-18"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vt::platform
