// The whole-sign-in fixture: the host in-process over the framework stand-in (scripted page,
// desktop model) against a real gRPC daemon on the configured socket, the one frame read from a
// real pipe as the credential provider reads it.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <standin/control.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/capi/cef_task_capi.h"

#include "browser_process_handler.h"
#include "entry.h"
#include "generated/sys_auth/codec.h"
#include "grpc/testing/grpc_daemon.h"
#include "log/testing/log_capture.h"
#include "result_frame/frame_codec.h"
#include "result_frame/frame_reader.h"
#include "startup/host_paths.h"
#include "sysd/sysd.h"
#include "test_root.h"

namespace vt::cef_host::testing {

using ::testing::IsEmpty;
using vt::log::Level;
using vt::platform::Outcome;
using vt::platform::testing::Answer;
using vt::platform::testing::GrpcDaemon;
using vt::platform::testing::ReceivedCall;
using vt::standin::ScriptStep;

inline constexpr std::string_view SIGN_IN_URL = "https://signin.example/start";
inline constexpr std::string_view HEADER_TOKEN = "dth-123";
inline constexpr std::string_view COMPLETION_URL =
    "vantorine-signin://complete?vt-auth-ia-token=ott-1";

inline Answer start_answer(std::string_view header_token = HEADER_TOKEN,
                           std::string_view url = SIGN_IN_URL) {
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url(std::string(url));
  response.set_header_token(std::string(header_token));
  Answer answer;
  answer.body = vt::platform::encode_message(response);
  return answer;
}

inline Answer token_answer(bool successful, const std::string& user) {
  sys_auth::TokenAuthResponse response;
  response.set_successful(successful);
  response.mutable_token()->set_preferred_username(user);
  Answer answer;
  answer.body = vt::platform::encode_message(response);
  return answer;
}

inline ScriptStep step(ScriptStep::Kind kind, std::string url = {}, int delay_ms = 0) {
  return ScriptStep{kind, std::move(url), delay_ms};
}

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::standin::reset_records();
    vt::standin::set_desktop_script({});
    vt::standin::set_page_script({});
    daemon_ = std::make_unique<GrpcDaemon>(
        testing::test_root().daemon_socket.string(), [this](const ReceivedCall& call) {
          Answer stalled;
          stalled.never_answer = true;
          if (call.method == "/sys_auth.SystemAuthInteractive/InteractiveAuthAsync") {
            if (start_failure_)
              return *start_failure_;
            return start_stalls_ ? stalled : start_answer(header_token_, sign_in_url_);
          }
          return token_stalls_ ? stalled : token_answer(token_valid_, user_);
        });
  }

  void TearDown() override {
    daemon_.reset();
    EXPECT_THAT(vt::standin::host_held_objects(), IsEmpty());
    EXPECT_THAT(vt::standin::held_host_references(), IsEmpty());
    EXPECT_THAT(vt::standin::faults(), IsEmpty());
  }

  // Runs the host to its end and returns the one frame it wrote.
  Outcome run_sign_in(std::vector<std::string> extra = {}) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> arguments = {"vt_cef", "--result-pipe", std::to_string(fds[1])};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Read while the host runs, as the credential provider does: a frame may exceed what the
    // pipe holds.
    vt::expected<Outcome, vt::platform::ResultPipeError> outcome =
        vt::unexpected(vt::platform::ResultPipeError::no_outcome());
    std::thread reader([&outcome, read_end = fds[0]] {
      outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(read_end));
      char after = 0;
      EXPECT_EQ(::read(read_end, &after, 1), 0) << "the host wrote more than one frame";
    });
    run_host(arguments, RunOptions{.install_logger = false});
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(outcome.has_value()) << outcome.error().display_text();
    return outcome.value_or(Outcome::error("no frame"));
  }

  // The sign-in's outcome lines: Info records of target "vt_cef" after the start-up line.
  std::vector<std::string> outcome_lines() const {
    std::vector<std::string> found;
    for (const auto& record : log_.records()) {
      if (record.level == Level::Info && record.target == "vt_cef" &&
          !record.message.starts_with("vt_cef ") && !record.message.starts_with("cleared ")) {
        found.push_back(record.message);
      }
    }
    return found;
  }

  std::size_t lines(Level level, std::string_view target, std::string_view prefix) const {
    const auto records = log_.records();
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](auto& r) {
      return r.level == level && r.target == target && r.message.starts_with(prefix);
    }));
  }

  // Writes one byte on the control pipe once the daemon has received `calls` calls.
  std::thread cancel_after_calls(int control_write_end, std::size_t calls) {
    return std::thread([this, control_write_end, calls] {
      daemon_->wait_for_calls(calls);
      EXPECT_EQ(::write(control_write_end, "x", 1), 1);
    });
  }

  bool token_valid_ = true;
  std::string header_token_{HEADER_TOKEN};
  std::string sign_in_url_{SIGN_IN_URL};
  std::string user_ = "alice";
  std::optional<Answer> start_failure_;
  // Such calls are received and never answered.
  bool start_stalls_ = false;
  bool token_stalls_ = false;
  std::unique_ptr<GrpcDaemon> daemon_;
  vt::log::testing::LogCapture log_;
};

}  // namespace vt::cef_host::testing
