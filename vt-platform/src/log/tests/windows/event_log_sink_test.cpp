/*
 * Tests EventLogSink against fake event-log functions put in place with
 * exchange_event_log_api_for_testing. The fixture installs fakes that record each call into an
 * EventLogCalls reached through a global pointer, and restores the previous table when it is
 * destroyed. The cases check one report per record, with type and identifier chosen by level and
 * the message converted to UTF-16. They also check the cut to MAX_EVENT_STRING, the debugger note
 * after a failed report, and the error and dropping when registration is refused. The last test
 * uses the real functions.
 */
#include "log/windows/event_log_sink.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "log/event_mapping.h"
#include "log/system_log_sink.h"
#include "log/windows/event_log_api.h"

namespace vt::log {
namespace {

// What the sink asked of the event log, recorded by a fake installed for one test.
struct EventLogCalls {
  // The report's arguments, with the strings copied into owned wide strings so they can be checked
  // after the call.
  struct Report {
    HANDLE source;
    WORD type;
    WORD category;
    DWORD id;
    PSID user;
    std::vector<std::wstring> strings;
    DWORD raw_size;
    void* raw;
  };
  std::vector<std::wstring> registered;
  std::vector<Report> reports;
  std::vector<HANDLE> deregistered;
  std::vector<std::wstring> debug_output;
  // When set, the matching fake fails after recording the call and sets a last error.
  bool refuse_register = false;
  bool refuse_report = false;
};

// The fakes are plain function pointers with no context, so they reach the recording through this
// pointer, which the fixture sets and clears.
EventLogCalls* calls = nullptr;
// A non-null handle value, used to check that the sink reports and deregisters with the handle
// registration returned.
HANDLE const FAKE_SOURCE = reinterpret_cast<HANDLE>(std::uintptr_t{0x5150});

HANDLE WINAPI fake_register(LPCWSTR server, LPCWSTR name) {
  // The sink registers its source on the local machine, so the server argument is null.
  EXPECT_EQ(server, nullptr);
  calls->registered.emplace_back(name);
  if (calls->refuse_register) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return FAKE_SOURCE;
}

BOOL WINAPI fake_report(HANDLE source, WORD type, WORD category, DWORD id, PSID user, WORD count,
                        DWORD raw_size, LPCWSTR* strings, LPVOID raw) {
  calls->reports.push_back({source, type, category, id, user,
                            std::vector<std::wstring>(strings, strings + count), raw_size, raw});
  if (calls->refuse_report) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI fake_deregister(HANDLE source) {
  calls->deregistered.push_back(source);
  return TRUE;
}

void WINAPI fake_debug_output(LPCWSTR text) {
  calls->debug_output.emplace_back(text);
}

class EventLogSinkTest : public ::testing::Test {
 protected:
  // The fakes are in place before any sink exists, and calls is set before the test body can
  // create one.
  EventLogSinkTest()
      : previous_(detail::exchange_event_log_api_for_testing(
            {&fake_register, &fake_report, &fake_deregister, &fake_debug_output})) {
    calls = &calls_;
  }
  // Putting the previous table back means later tests, the real-function one included, use the
  // functions that were there before.
  ~EventLogSinkTest() override {
    detail::exchange_event_log_api_for_testing(previous_);
    calls = nullptr;
  }

  EventLogCalls calls_;
  EventLogApi previous_;
};

const std::string SOURCE = "vantorine Credential Provider (CEF)";

TEST_F(EventLogSinkTest, OneReportPerRecordWithTypeIdentifierAndTheBareMessage) {
  struct Case {
    Level level;
    WORD type;
    DWORD id;
  };
  const Case cases[] = {{Level::Error, 1, 0xC0000001},
                        {Level::Warn, 2, 0x80000002},
                        {Level::Info, 4, 0x40000003},
                        {Level::Debug, 4, 0x40000004},
                        {Level::Trace, 4, 0x40000005}};
  {
    auto sink = EventLogSink::create(SOURCE);
    ASSERT_TRUE(sink.has_value());
    // The UTF-8 source name is registered as UTF-16, once.
    EXPECT_EQ(calls_.registered, std::vector<std::wstring>{L"vantorine Credential Provider (CEF)"});
    for (const Case& c : cases)
      (*sink)->log(Record{c.level, "vt_cef::window", "caf\xC3\xA9 opened id=7"});
    // Deregistration waits for the sink's destruction, so it is checked after the scope ends.
    EXPECT_TRUE(calls_.deregistered.empty());
  }
  ASSERT_EQ(calls_.reports.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& report = calls_.reports[i];
    EXPECT_EQ(report.source, FAKE_SOURCE);
    EXPECT_EQ(report.type, cases[i].type);
    // Every report uses category 0, no user SID and no raw data.
    EXPECT_EQ(report.category, 0);
    EXPECT_EQ(report.id, cases[i].id);
    EXPECT_EQ(report.user, nullptr);
    EXPECT_EQ(report.strings, std::vector<std::wstring>{L"caf\u00E9 opened id=7"});
    EXPECT_EQ(report.raw_size, 0U);
    EXPECT_EQ(report.raw, nullptr);
  }
  EXPECT_EQ(calls_.deregistered, std::vector<HANDLE>{FAKE_SOURCE});
  EXPECT_TRUE(calls_.debug_output.empty());
}

TEST_F(EventLogSinkTest, ARecordLongerThanTheEventLogTakesIsCutToFit) {
  auto sink = EventLogSink::create(SOURCE);
  ASSERT_TRUE(sink.has_value());
  (*sink)->log(Record{Level::Error, "vt_cef", std::string(40'000, 'x')});
  ASSERT_EQ(calls_.reports.size(), 1U);
  ASSERT_EQ(calls_.reports[0].strings.size(), 1U);
  EXPECT_EQ(calls_.reports[0].strings[0].size(), MAX_EVENT_STRING);
  EXPECT_EQ(calls_.reports[0].strings[0].back(), L'\u2026');
}

TEST_F(EventLogSinkTest, AFailedReportGoesToTheDebuggerOutputAndIsNotRetried) {
  calls_.refuse_report = true;
  auto sink = EventLogSink::create(SOURCE);
  ASSERT_TRUE(sink.has_value());
  (*sink)->log(Record{Level::Warn, "vt_cef", "lost"});
  // A failed report is made only once and leaves one newline-terminated note for the debugger,
  // starting with "ReportEvent() failed: " and followed by the system's text.
  EXPECT_EQ(calls_.reports.size(), 1U);
  ASSERT_EQ(calls_.debug_output.size(), 1U);
  const std::wstring& note = calls_.debug_output[0];
  // The system's text in between differs between Windows and Wine.
  EXPECT_EQ(note.rfind(L"ReportEvent() failed: ", 0), 0U);
  EXPECT_GT(note.size(), std::wstring(L"ReportEvent() failed: \n").size());
  EXPECT_EQ(note.back(), L'\n');
}

TEST_F(EventLogSinkTest, ASourceThatCannotBeRegisteredDropsEveryRecord) {
  calls_.refuse_register = true;
  const auto sink = EventLogSink::create(SOURCE);
  ASSERT_FALSE(sink.has_value());
  EXPECT_EQ(sink.error().kind, EventLogError::Kind::RegisterSourceFailed);
  EXPECT_EQ(sink.error().windows_error, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(sink.error().message(), "Call to RegisterEventSource failed");

  // When registration fails, make_system_log_sink still returns a sink, but it reports disabled
  // and drops records without reporting or writing a debugger note.
  const auto system_log = make_system_log_sink(SOURCE);
  EXPECT_FALSE(system_log->enabled(Level::Error));
  system_log->log(Record{Level::Error, "vt_cef", "nowhere"});
  EXPECT_TRUE(calls_.reports.empty());
  EXPECT_TRUE(calls_.debug_output.empty());
}

// The real functions: Wine's accept the source and the report (and keep nothing).
TEST(EventLogSink, RealEventLogAcceptsTheSource) {
  auto sink = EventLogSink::create(SOURCE);
  ASSERT_TRUE(sink.has_value()) << sink.error().message();
  (*sink)->log(Record{Level::Info, "vt_cef", "event log sink test"});
}

}  // namespace
}  // namespace vt::log
