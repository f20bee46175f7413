/*
 * Runs sys_auth calls through run_daemon_call and the two stubs against scripted peers and checks
 * the result or the exact error text and kind. Most tests use a GrpcDaemon scripted by an Answer.
 * Others use a RawHttp2Peer for hand-written HTTP/2, a bare socket that closes at once, a forked
 * listener under another uid, or no listener at all. Each test gets a fresh directory named by pid
 * and test name, so runs and tests do not share socket files. CallLimits built by within() bound
 * calls by a deadline and a stop token, and the daemon's history, connection watch and busy hold
 * show what the client did on the wire.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>
#include <thread>

#include "generated/sys_auth/codec.h"
#include "grpc/run_daemon_call.h"
#include "grpc/stubs.h"
#include "grpc/testing/grpc_daemon.h"
#include "grpc/testing/raw_http2_peer.h"
#include "log/testing/log_capture.h"

// ThreadSanitizer leaves out the C library calls of uninstrumented libraries in this binary: the
// in-process gRPC server's sendmsg of a 4 MiB answer made one (suppressed) race report per access
// in libgrpc and took minutes. Our own code stays instrumented and checked.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}

namespace vt::platform {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::Compression;
using testing::GrpcDaemon;
using testing::MetadataList;
using testing::ReceivedCall;
using InteractiveResult =
    vt::expected<Response<sys_auth::InteractiveAuthAsyncResponse>, DaemonClientError>;
using TokenResult = vt::expected<Response<sys_auth::TokenAuthResponse>, DaemonClientError>;

// Builds a string from byte values, for expected wire bytes.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list)
    out.push_back(static_cast<char>(b));
  return out;
}

// The hint is set only when given: std::nullopt sends a message with no field, while "" sends the
// field with an empty value.
InteractiveResult start(const std::string& endpoint, std::optional<std::string> hint,
                        const CallLimits& limits = {}) {
  sys_auth::InteractiveAuthAsyncRequest request;
  if (hint)
    request.set_login_hint(*hint);
  return run_daemon_call<SystemAuthInteractiveClient,
                         Response<sys_auth::InteractiveAuthAsyncResponse>>(
      endpoint, limits, [request](SystemAuthInteractiveClient& client) {
        return client.interactive_auth_async(request);
      });
}

TokenResult check(const std::string& endpoint, std::string token, const CallLimits& limits = {}) {
  sys_auth::TokenAuthRequest request;
  request.set_token(std::move(token));
  return run_daemon_call<SystemAuthTokenClient, Response<sys_auth::TokenAuthResponse>>(
      endpoint, limits,
      [request](SystemAuthTokenClient& client) { return client.token_auth(request); });
}

std::string interactive_answer(const std::string& url, const std::string& header_token) {
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url(url);
  response.set_header_token(header_token);
  return encode_message(response);
}

class DaemonCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep parallel runs and different tests off each other's socket.
    dir_ = fs::temp_directory_path() /
           ("vt-grpc-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    socket_ = (dir_ / "sys.sock").string();
  }
  void TearDown() override {
    // The daemon is stopped first, while its socket file is still in the directory it removes.
    daemon_.reset();
    fs::remove_all(dir_);
  }

  void serve(GrpcDaemon::Handler handler) {
    daemon_.reset();  // the old daemon removes its socket file when it stops
    daemon_ = std::make_unique<GrpcDaemon>(socket_, std::move(handler));
  }
  void serve(Answer answer) {
    // Every call gets the same answer.
    serve([answer](const ReceivedCall&) { return answer; });
  }

  fs::path dir_;
  std::string socket_;
  std::unique_ptr<GrpcDaemon> daemon_;
};

TEST_F(DaemonCallTest, InteractiveAuthAsyncRoundTrip) {
  Answer answer;
  answer.body = interactive_answer("http://127.0.0.1:1/signin", "header-token");
  serve(answer);

  auto no_hint = start(socket_, std::nullopt);
  ASSERT_TRUE(no_hint) << no_hint.error().message();
  EXPECT_EQ(no_hint->message.url(), "http://127.0.0.1:1/signin");
  EXPECT_EQ(no_hint->message.header_token(), "header-token");

  ASSERT_TRUE(start(socket_, "alice@example.org"));
  ASSERT_TRUE(start(socket_, ""));

  const auto calls = daemon_->calls();
  ASSERT_EQ(calls.size(), 3U);
  for (const auto& call : calls) {
    EXPECT_EQ(call.method, "/sys_auth.SystemAuthInteractive/InteractiveAuthAsync");
    EXPECT_EQ(call.authority, ":123");
  }
  EXPECT_EQ(calls[0].body, "");
  EXPECT_EQ(calls[1].body, bytes({0x0a, 17}) + "alice@example.org");
  // An empty but set hint is still sent as a field, with length 0, unlike the absent hint above.
  EXPECT_EQ(calls[2].body, bytes({0x0a, 0}));
}

TEST_F(DaemonCallTest, TokenAuthRoundTrip) {
  sys_auth::TokenAuthResponse response;
  response.set_successful(true);
  response.mutable_token()->set_preferred_username("alice");
  response.mutable_token()->add_aud("a");
  response.set_session_id("s");
  Answer answer;
  answer.body = encode_message(response);
  serve(answer);

  auto result = check(socket_, "one-time");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->message.successful());
  EXPECT_EQ(result->message.token().preferred_username(), "alice");
  ASSERT_TRUE(check(socket_, ""));

  const auto calls = daemon_->calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].method, "/sys_auth.SystemAuthToken/TokenAuth");
  // The second byte is 8, the length of "one-time"; the empty token below is not sent at all.
  EXPECT_EQ(calls[0].body, bytes({0x12, 8}) + "one-time");
  EXPECT_EQ(calls[1].body, "");
}

TEST_F(DaemonCallTest, EachCallHasItsOwnConnectionClosedBeforeItReturns) {
  Answer answer;
  answer.body = interactive_answer("u", "t");
  serve(answer);

  ASSERT_TRUE(start(socket_, std::nullopt));
  // Each call made a connection of its own, and the client had closed it by the time start
  // returned.
  ASSERT_EQ(daemon_->connection_count(), 1U);
  EXPECT_TRUE(daemon_->client_closed(0));

  ASSERT_TRUE(start(socket_, std::nullopt));
  ASSERT_EQ(daemon_->connection_count(), 2U);
  EXPECT_TRUE(daemon_->client_closed(1));
}

TEST_F(DaemonCallTest, DaemonStatusesBecomeStatusErrors) {
  struct Case {
    int code;
    std::string message;
    std::string text;
  };
  // The codes are gRPC status codes sent as they are. In the third case the quote, the backslash
  // and the newline come back escaped, while the non-ASCII bytes pass through unchanged; an empty
  // message leaves out the message part.
  const std::vector<Case> cases = {
      {14, "daemon is restarting",
       "code: 'The service is currently unavailable', message: \"daemon is restarting\""},
      {5, "", "code: 'Some requested entity was not found'"},
      {7, "quote \" backslash \\ newline \n umlaut \xc3\xbc 100%",
       "code: 'The caller does not have permission to execute the specified operation', "
       "message: \"quote \\\" backslash \\\\ newline \\n umlaut \xc3\xbc 100%\""},
  };
  for (const auto& c : cases) {
    Answer answer;
    answer.status_code = c.code;
    answer.status_message = c.message;
    serve(answer);
    auto result = start(socket_, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::status);
    EXPECT_EQ(result.error().message(), c.text);
    // Stopping the daemon also removes its socket file, so the next serve binds afresh.
    daemon_.reset();
  }
}

TEST_F(DaemonCallTest, BrokenAnswersAreInternalStatuses) {
  struct Case {
    std::optional<std::string> body;
    std::string text;
  };
  // The first body announces 5 bytes but carries one; the second's two value bytes are not UTF-8,
  // as its expected text says; the third has no message at all.
  const std::vector<Case> cases = {
      {bytes({0x0a, 5, 'a'}),
       "code: 'Internal error', message: \"failed to decode Protobuf message: "
       "InteractiveAuthAsyncResponse.url: buffer underflow\""},
      {bytes({0x0a, 2, 0xc3, 0x28}),
       "code: 'Internal error', message: \"failed to decode Protobuf message: "
       "InteractiveAuthAsyncResponse.url: invalid string value: data is not UTF-8 encoded\""},
      {std::nullopt, "code: 'Internal error', message: \"Missing response message.\""},
  };
  for (const auto& c : cases) {
    Answer answer;
    answer.body = c.body;
    serve(answer);
    auto result = start(socket_, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.text);
    daemon_.reset();
  }
}

TEST_F(DaemonCallTest, NoDaemonMeansSocketNotFoundAndOneConnectEvent) {
  vt::log::testing::LogCapture capture;
  auto result = start(socket_, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::socket_not_found);
  EXPECT_EQ(result.error().message(), "socket not found");
  // The connect is logged once, and nothing else is logged, even though the socket is missing.
  EXPECT_EQ(capture.count(vt::log::Level::Debug, "vt_platform::grpc",
                          "Connecting to GRPC socket path=\"" + socket_ + "\""),
            1U);
  EXPECT_EQ(capture.records().size(), 1U);
}

TEST_F(DaemonCallTest, ConnectEventDoublesBackslashes) {
  vt::log::testing::LogCapture capture;
  auto result = start(R"(pipe\vantorine\sysd)", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(capture.count(vt::log::Level::Debug, "vt_platform::grpc",
                          R"(Connecting to GRPC socket path="pipe\\vantorine\\sysd")"),
            1U);
}

// A Windows-style name, a regular file and an empty name each fail to connect, and the error text
// starts with the endpoint as given.
TEST_F(DaemonCallTest, UnusableEndpointsAreTransportErrors) {
  { std::ofstream(dir_ / "plain") << "not a socket"; }
  const std::vector<std::string> names = {R"(pipe\vantorine\sysd)", (dir_ / "plain").string(), ""};
  for (const auto& name : names) {
    auto result = start(name, std::nullopt);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::transport) << name;
    EXPECT_TRUE(result.error().message().starts_with("error connecting to " + name + ": "))
        << result.error().message();
  }
  EXPECT_EQ(start(R"(pipe\x)", std::nullopt).error().message(),
            R"(error connecting to pipe\x: ConnectFailure { stage: Connect, source: IoError )"
            R"({ kind: Unsupported, message: "not an absolute socket path" } })");
}

// The headers arrive and then the connection breaks, which gives Unavailable rather than a
// transport error.
TEST_F(DaemonCallTest, ConnectionCutMidCallIsAStatus) {
  Answer answer;
  answer.cut_connection = true;
  serve(answer);
  auto result = start(socket_, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::status);
  EXPECT_TRUE(result.error().message().starts_with(
      "code: 'The service is currently unavailable', message: \"connection to the daemon was "
      "lost\", source: "))
      << result.error().message();
}

TEST_F(DaemonCallTest, SilentDaemonKeepsTheCallOpenUntilItGoesAway) {
  Answer answer;
  answer.never_answer = true;
  serve(answer);
  // Runs on another thread, so the test can watch it stay pending.
  auto pending = std::async(std::launch::async, [&] { return start(socket_, std::nullopt); });
  // Waits until the call has reached the handler, so the 50 ms check below looks at an open call,
  // not at one still connecting.
  daemon_->wait_for_calls(1);
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Stopping cancels the call and shuts the connection down, which the client reports as a status.
  daemon_->stop();
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::status);
}

// The deadline is measured from the time of the call to within, not from when the call starts.
CallLimits within(std::chrono::milliseconds time, std::stop_token stop = {}) {
  return CallLimits{CallLimits::Clock::now() + time, std::move(stop)};
}

constexpr std::string_view DEADLINE_TEXT =
    "code: 'Deadline expired before operation could complete', source: no answer from the daemon "
    "before the deadline";

TEST_F(DaemonCallTest, DeadlineEndsASilentCallAndTheDaemonIsToldIt) {
  Answer answer;
  answer.never_answer = true;
  serve(answer);
  auto result = start(socket_, std::nullopt, within(std::chrono::milliseconds(300)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), DEADLINE_TEXT);
  // The daemon learned the deadline from "grpc-timeout": what was left when the call arrived.
  const auto calls = daemon_->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].timeout.has_value());
  // At most 300 ms, because some of the deadline had passed by the time the call reached the
  // daemon.
  EXPECT_LE(*calls[0].timeout, std::chrono::milliseconds(300));
  // The client has also dropped the connection after giving up.
  EXPECT_TRUE(daemon_->client_closed(0));
}

TEST_F(DaemonCallTest, StopRequestEndsACallAtOnce) {
  Answer answer;
  answer.never_answer = true;
  serve(answer);
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    // The hour-long deadline cannot be the cause; only the stop request can end the call.
    return check(socket_, "t", within(std::chrono::hours(1), stop.get_token()));
  });
  daemon_->wait_for_calls(1);
  stop.request_stop();
  auto result = pending.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().status()->code(), StatusCode::cancelled);
}

// The thread keeps its runtime between calls; what a cut call left in flight must not run in
// the next one.
TEST_F(DaemonCallTest, CallsAfterOnesCutByTheirLimitsStartClean) {
  Answer silent;
  silent.never_answer = true;
  serve(silent);
  // Ended by a 100 ms deadline while the daemon stays silent.
  ASSERT_FALSE(start(socket_, std::nullopt, within(std::chrono::milliseconds(100))));
  std::stop_source stopped;
  stopped.request_stop();
  // The token is already stopped before the call begins, so it is cancelled without an answer.
  const auto cancelled = check(socket_, "t", within(std::chrono::hours(1), stopped.get_token()));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().status()->code(), StatusCode::cancelled);

  Answer answer;
  answer.body = interactive_answer("https://idp.example/a", "h");
  // serve replaces the silent daemon, so the count below sees only this daemon's calls: exactly 2
  // means nothing left over from the cut calls reached it.
  serve(answer);
  for (int i = 0; i < 2; ++i) {
    const auto result = start(socket_, std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->message.url(), "https://idp.example/a");
  }
  EXPECT_EQ(daemon_->calls().size(), 2u);
}

TEST_F(DaemonCallTest, BusyEndpointIsWaitedForOnlyWithinTheLimits) {
  Answer answer;
  answer.body = interactive_answer("u", "t");
  serve(answer);
  // While held, a connect to the socket cannot complete.
  daemon_->hold_busy();
  auto timed_out = start(socket_, std::nullopt, within(std::chrono::milliseconds(200)));
  ASSERT_FALSE(timed_out);
  // A busy listener ends with the same deadline text as a silent daemon.
  EXPECT_EQ(timed_out.error().message(), DEADLINE_TEXT);

  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return start(socket_, std::nullopt, within(std::chrono::hours(1), stop.get_token()));
  });
  // Waiting for the busy listener now; the stop is noticed within one slice of that wait.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  stop.request_stop();
  auto cancelled = pending.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().status()->code(), StatusCode::cancelled);
  // Releases the hold so the filler connections are dropped before the daemon goes.
  daemon_->release_busy();
}

TEST_F(DaemonCallTest, DaemonClosingBeforeItSpeaksIsATransportError) {
  // A listener that takes the connection and closes it without a byte of HTTP/2.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_.data(), socket_.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // Accepts one connection and closes it before a byte of HTTP/2 is sent.
  std::thread closer([listener] { ::close(::accept(listener, nullptr, nullptr)); });

  auto result = start(socket_, std::nullopt);
  // Joined before the listener is closed; the accept has returned by the time the call's result is
  // in.
  closer.join();
  ::close(listener);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::transport);
  EXPECT_TRUE(result.error().message().starts_with("error connecting to " + socket_ + ": "))
      << result.error().message();
}

TEST_F(DaemonCallTest, SlowAndBusyDaemonsAreWaitedFor) {
  Answer answer;
  answer.body = interactive_answer("u", "t");
  answer.delay = std::chrono::milliseconds(200);
  serve(answer);
  daemon_->hold_busy();
  auto pending = std::async(std::launch::async, [&] { return start(socket_, std::nullopt); });
  // No limits here: the call waits out both the busy listener and the 200 ms delay.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  daemon_->release_busy();
  auto result = pending.get();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->message.url(), "u");
}

// Far longer than any call here takes, and short enough that a call left waiting for bytes the
// daemon never sends ends within the test's time, with the deadline's text instead of its own.
constexpr std::chrono::seconds WAITS_IN_VAIN_UNTIL{10};

// Reduces a result to one string, so a wrong success shows up as a differing text.
std::string text_of(const InteractiveResult& result) {
  return result ? std::string("an answer") : result.error().message();
}

TEST_F(DaemonCallTest, AnswerOfExactlyTheLimitIsTaken) {
  // A url field of this length, its tag and its 4-byte length make a 4 MiB message.
  const std::string url(MAX_RESPONSE_MESSAGE_BYTES - 5, 'u');
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url(url);
  Answer answer;
  answer.body = encode_message(response);
  // Confirms the arithmetic above: the encoded message is exactly the limit.
  ASSERT_EQ(answer.body->size(), MAX_RESPONSE_MESSAGE_BYTES);
  serve(answer);
  const auto result = start(socket_, std::nullopt);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->message.url(), url);
}

// The daemon keeps the connection open after our reset: the call must end with it, not wait on.
TEST_F(DaemonCallTest, AnswersOverALimitEndTheCallAtOnce) {
  // Each 20 KiB field is 20480 bytes, well under 65536 on its own.
  const std::string field(20 * 1024, 'v');
  struct Case {
    const char* name;
    Answer answer;
    std::string text;
  };
  Answer message;
  // One byte over the limit, and not a valid message: the size is rejected before any decoding, as
  // the expected text shows.
  message.body = std::string(MAX_RESPONSE_MESSAGE_BYTES + 1, 'm');
  Answer trailer;
  trailer.body = interactive_answer("u", "t");
  // Four fields of 20480 bytes make 81920 bytes of trailers, more than 65536.
  for (const char* key : {"x-a", "x-b", "x-c", "x-d"})
    trailer.trailing_metadata.emplace_back(key, field);
  Answer both;
  both.body = interactive_answer("u", "t");
  // Each block holds 40960 bytes, under the limit by itself, but together they make 81920, so the
  // limit counts both blocks.
  both.initial_metadata = {{"x-a", field}, {"x-b", field}};
  both.trailing_metadata = {{"x-c", field}, {"x-d", field}};
  const std::vector<Case> cases = {
      {"message just over 4 MiB", message,
       "code: 'Some resource has been exhausted', message: \"response message larger than "
       "4194304 bytes\""},
      {"trailers over 64 KiB", trailer,
       "code: 'Some resource has been exhausted', message: \"response headers larger than 65536 "
       "bytes\""},
      {"headers and trailers together over 64 KiB", both,
       "code: 'Some resource has been exhausted', message: \"response headers larger than 65536 "
       "bytes\""},
  };
  for (const auto& c : cases) {
    serve(c.answer);
    // The deadline only bounds a call that would otherwise wait; a passing case ends well before
    // it with its own text.
    const auto result = start(socket_, std::nullopt, within(WAITS_IN_VAIN_UNTIL));
    EXPECT_EQ(text_of(result), c.text) << c.name;
    daemon_.reset();
  }
}

TEST_F(DaemonCallTest, CompressedAnswersAreDecoded) {
  // Compressible, so that the server does compress it.
  const std::string url = "https://idp.example/" + std::string(20000, 'a');
  for (const auto compression : {Compression::gzip, Compression::deflate}) {
    Answer answer;
    answer.body = interactive_answer(url, "header-token");
    answer.compression = compression;
    serve(answer);
    const auto result = start(socket_, std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->message.url(), url);
    EXPECT_EQ(result->message.header_token(), "header-token");
    daemon_.reset();
  }

  // A few KiB on the wire that would inflate past the limit.
  Answer bomb;
  // The limit applies to the inflated size, so a small compressed body is still refused.
  bomb.body = interactive_answer(std::string(MAX_RESPONSE_MESSAGE_BYTES + 1024, 'a'), "t");
  bomb.compression = Compression::gzip;
  serve(bomb);
  EXPECT_EQ(text_of(start(socket_, std::nullopt, within(WAITS_IN_VAIN_UNTIL))),
            "code: 'Some resource has been exhausted', message: \"response message larger than "
            "4194304 bytes\"");
}

// An RST_STREAM frame: its payload is the 32-bit error code, big-endian.
std::string rst_stream(std::uint32_t stream_id, std::uint32_t error_code) {
  std::string payload;
  for (int shift : {24, 16, 8, 0})
    payload.push_back(static_cast<char>((error_code >> shift) & 0xff));
  return testing::http2_frame(0x3, 0, stream_id, payload);
}

TEST_F(DaemonCallTest, AnswersThatCannotBeReadSayWhy) {
  // One field longer than the HTTP/2 library decodes, in either header block.
  const MetadataList large_field = {{"x-large", std::string(70 * 1024, 'v')}};
  Answer in_headers;
  in_headers.body = interactive_answer("u", "t");
  in_headers.initial_metadata = large_field;
  Answer in_trailers;
  in_trailers.body = interactive_answer("u", "t");
  in_trailers.trailing_metadata = large_field;
  for (const auto& answer : {in_headers, in_trailers}) {
    serve(answer);
    EXPECT_EQ(text_of(start(socket_, std::nullopt, within(WAITS_IN_VAIN_UNTIL))),
              "code: 'Internal error', message: \"the daemon's answer could not be read: header "
              "field larger than 65536 bytes\"");
    daemon_.reset();
  }

  struct Case {
    const char* name;
    std::string frames;
    std::string text;
  };
  // HEADERS with END_HEADERS: ":status: 200" (static index 8), then the literal field "X-Up: v",
  // whose upper-case name HTTP/2 forbids.
  const std::string upper_case_header =
      testing::http2_frame(0x1, 0x4, 1, bytes({0x88, 0x00, 4, 'X', '-', 'U', 'p', 1, 'v'}));
  const std::vector<Case> cases = {
      {"RST_STREAM(NO_ERROR) before any answer", rst_stream(1, 0),
       "code: 'Internal error', message: \"the daemon reset the call before answering\""},
      {"RST_STREAM(REFUSED_STREAM) before any answer", rst_stream(1, 7),
       "code: 'The service is currently unavailable', message: \"stream reset by the daemon with "
       "error code 7\""},
      {"header name in upper case", upper_case_header,
       "code: 'Internal error', message: \"the daemon's answer could not be read: invalid HTTP "
       "header field was received\""},
  };
  for (const auto& c : cases) {
    // One peer per case; its destructor removes the socket file before the next case binds it.
    const testing::RawHttp2Peer peer(socket_, testing::http2_server_preface() + c.frames);
    EXPECT_EQ(text_of(start(socket_, std::nullopt, within(WAITS_IN_VAIN_UNTIL))), c.text) << c.name;
  }
}

// No descriptor can be opened any more: an io_context cannot be made.
void allow_no_new_descriptors() {
  // Zero for both the soft and the hard limit, so the limit cannot be raised again.
  const rlimit none{};
  ::setrlimit(RLIMIT_NOFILE, &none);
}

// Runs the call in a child with no free descriptors and expects the error kind other, with the
// system's message.
TEST_F(DaemonCallTest, RuntimeThatCannotBeCreatedIsOther) {
#if defined(__SANITIZE_ADDRESS__)
  // The address preset also runs UBSan, whose vptr check needs descriptors of its own.
  GTEST_SKIP() << "not meaningful without free descriptors for the sanitizer";
#endif
  // Done in a child so that the descriptors and the limit do not outlive the check, and on a
  // thread of its own, which has no runtime yet.
  EXPECT_EXIT(
      {
        allow_no_new_descriptors();
        bool other = false;
        std::thread([&] {
          auto result = start(socket_, std::nullopt);
          other = !result && result.error().kind() == DaemonClientError::Kind::other &&
                  result.error().message() == "Too many open files";
        }).join();
        std::_Exit(other ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DaemonCallTest, PeerOfAnotherUidIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to run the daemon under another uid";
  // Opens the directory to everyone, so the child running under the other uid can create its
  // socket there.
  fs::permissions(dir_, fs::perms::all);
  int ready[2];
  // The pipe tells the parent when the child is listening, so the call does not race the bind.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    // Dies with the test, and holds no copy of the output the test runner waits on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_.data(), socket_.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
      ::_exit(3);
    }
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1)
      ::_exit(4);
    // Never accepts; it only listens, so the call can learn the peer's uid and refuse.
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child is listening, or fails if the child exits first.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  auto result = start(socket_, std::nullopt);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DaemonClientError::Kind::transport);
  // The refusal names the uid the peer runs as.
  EXPECT_NE(result.error().message().find("daemon peer runs as uid 65534"), std::string::npos)
      << result.error().message();
}

}  // namespace
}  // namespace vt::platform
