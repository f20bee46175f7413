// Queued reports sent as envelopes to a local HTTPS receiver, and what stays when they cannot be.
#include "reporting/delivery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "https_receiver.h"
#include "os/tests/temp_tree.h"
#include "reporting/reporting.h"
#include "sample_report.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HttpsReceiver;

constexpr std::string_view CRASH_REPORT = testing::SAMPLE_CRASH_REPORT;

Dsn dsn_for(int port) {
  return parse_dsn("https://public42@127.0.0.1:" + std::to_string(port) + "/7").value();
}

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(queue_dir_);
    ASSERT_FALSE(queue_.store("crash", CRASH_REPORT));
  }
  // The reporting client of a process whose reports go to `receiver`.
  ReportingOptions options_for(const HttpsReceiver& receiver) const {
    ReportingOptions options;
    options.endpoint = dsn_for(receiver.port()).text;
    options.report_dir = queue_dir_;
    options.ca_file = receiver.certificate_file();
    return options;
  }

  vt::os::testing::TempTree tree_;
  fs::path queue_dir_ = tree_.path() / "reports";
  ReportQueue queue_{queue_dir_};
};

TEST_F(DeliveryTest, SendsAQueuedCrashAsAnEnvelopeAndRemovesIt) {
  HttpsReceiver receiver(tree_.path());
  const Dsn dsn = dsn_for(receiver.port());
  auto client = make_envelope_client(dsn, receiver.certificate_file(), REPORT_SHUTDOWN_TIME);
  EXPECT_EQ(deliver_pending(queue_, dsn, *client), 1U);
  EXPECT_TRUE(queue_.pending().empty());

  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1U);
  const auto& request = requests.front();
  EXPECT_EQ(request.path, "/api/7/envelope/");
  EXPECT_EQ(request.headers.find("Content-Type")->second, "application/x-sentry-envelope");
  const std::string auth = request.headers.find("X-Sentry-Auth")->second;
  EXPECT_NE(auth.find("sentry_version=7"), std::string::npos) << auth;
  EXPECT_NE(auth.find("sentry_key=public42"), std::string::npos) << auth;

  // Header line, item header, event.
  std::istringstream lines(request.body);
  std::string header_line, item_line, payload;
  std::getline(lines, header_line);
  std::getline(lines, item_line);
  std::getline(lines, payload);
  const json header = json::parse(header_line);
  const json item = json::parse(item_line);
  const json event = json::parse(payload);
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(header["event_id"].get<std::string>().size(), 32U);
  EXPECT_EQ(header["dsn"], dsn.text);
  EXPECT_EQ(item["type"], "event");
  EXPECT_EQ(item["length"], payload.size());
  EXPECT_EQ(event["release"], "vt-cef@1.2.3-abc");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["tags"]["process_type"], "browser");
  EXPECT_EQ(event["tags"]["platform"], "linux");
  const json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "SIGSEGV");
  EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], 11);
  // Oldest first, as module+offset.
  const json& frames = exception["stacktrace"]["frames"];
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_EQ(frames[0]["symbol"], "libc.so.6+0x2724a");
  EXPECT_EQ(frames[2]["symbol"], "vt_cef+0x8b05");
  EXPECT_EQ(frames[2]["instruction_addr"], "0x5585dd231b05");
}

TEST_F(DeliveryTest, KeepsWhatItCannotSendAndCountsTheAttempt) {
  struct Case {
    const char* what;
    int status;
    bool trust_receiver;
    std::size_t requests;  // that reached the receiver
  };
  const std::vector<Case> cases = {
      {"the service refuses it", 503, true, 1},
      {"a certificate nobody vouches for", 200, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsReceiver receiver(tree_.path(), c.status);
    const Dsn dsn = dsn_for(receiver.port());
    const auto before = queue_.pending();
    ASSERT_EQ(before.size(), 1U);
    auto client = make_envelope_client(dsn, c.trust_receiver ? receiver.certificate_file() : "",
                                       REPORT_SHUTDOWN_TIME);
    EXPECT_EQ(deliver_pending(queue_, dsn, *client), 0U);
    const auto after = queue_.pending();
    ASSERT_EQ(after.size(), 1U);
    EXPECT_EQ(after.front().failed_attempts, before.front().failed_attempts + 1);
    EXPECT_EQ(receiver.requests().size(), c.requests);
  }
}

// Beside the crash report, files with reports' names that are none of ours: too large to be
// one, a FIFO whose writer never writes, links to a device and to a report elsewhere. Only the
// report is sent; the rest are removed unread, and delivery comes to its end.
TEST_F(DeliveryTest, WhatIsNoReportOfOursIsRemovedUnsent) {
  const fs::path outside = tree_.path() / "outside.report";
  std::ofstream(outside) << CRASH_REPORT;
  std::ofstream(queue_dir_ / "crash-1765000001-7.report")
      << CRASH_REPORT << std::string(MAX_REPORT_BYTES, '\n');
  const fs::path fifo = queue_dir_ / "crash-1765000002-7.report";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  fs::create_symlink("/dev/zero", queue_dir_ / "crash-1765000003-7.report");
  fs::create_symlink(outside, queue_dir_ / "crash-1765000004-7.report");

  HttpsReceiver receiver(tree_.path());
  const Dsn dsn = dsn_for(receiver.port());
  auto client = make_envelope_client(dsn, receiver.certificate_file(), REPORT_SHUTDOWN_TIME);
  EXPECT_EQ(deliver_pending(queue_, dsn, *client), 1U);

  EXPECT_EQ(receiver.requests().size(), 1U);
  EXPECT_TRUE(fs::is_empty(queue_dir_));
  EXPECT_TRUE(fs::exists(outside));
  ::close(writer);
  ::close(reader);
}

TEST_F(DeliveryTest, AReportIsDroppedAfterItsLastAttempt) {
  // Nothing listens on the port: an unreachable service.
  const Dsn dsn = dsn_for(1);
  auto client = make_envelope_client(dsn, "", REPORT_SHUTDOWN_TIME);
  for (int attempt = 1; attempt < MAX_DELIVERY_ATTEMPTS; ++attempt) {
    deliver_pending(queue_, dsn, *client);
    ASSERT_EQ(queue_.pending().size(), 1U);
    EXPECT_EQ(queue_.pending().front().failed_attempts, attempt);
  }
  deliver_pending(queue_, dsn, *client);
  EXPECT_TRUE(queue_.pending().empty());
}

TEST_F(DeliveryTest, ErrorsOfThisRunAreSentWhenTheGuardCloses) {
  HttpsReceiver receiver(tree_.path());
  {
    auto guard = init_error_reporting(options_for(receiver));
    deliver_error_reports();
    report_error("CefInitialize failed");
  }
  EXPECT_TRUE(queue_.pending().empty());
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_NE(requests[1].body.find("\"CefInitialize failed\""), std::string::npos);
}

TEST_F(DeliveryTest, ClosingTheGuardDoesNotWaitForAServiceThatHangs) {
  HttpsReceiver receiver(tree_.path(), 200, /*hang=*/true);
  {
    auto guard = init_error_reporting(options_for(receiver));
    deliver_error_reports();
  }
  // The guard closed after its shutdown time with the report unsent: it stays for next time.
  EXPECT_EQ(queue_.pending().size(), 1U);
}

}  // namespace
}  // namespace vt::platform
