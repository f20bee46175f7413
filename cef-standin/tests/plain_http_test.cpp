// The fetch step's plain HTTP client against a listener that answers with canned bytes.
#include "plain_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vt::standin {
namespace {

// Accepts one connection, keeps the request's head, writes `answer` and closes.
class OneAnswerServer {
 public:
  // The zeroed address leaves port 0, so bind takes a free loopback port and getsockname reads it
  // back into port_. The serving thread starts last, after port_ is known.
  explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(address.sin_port);
    serving_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down wakes an accept4 that no client reached, so the join below cannot
  // hang. The listener is closed only after that join.
  ~OneAnswerServer() {
    ::shutdown(listener_, SHUT_RDWR);
    serving_.join();
    ::close(listener_);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What the client sent, once the server has answered.
  std::string request() {
    // Joining guarantees that serve() has finished writing request_. An empty thread is then
    // swapped in so that the destructor's later join still has a joinable thread, because joining
    // the same thread twice throws std::system_error.
    serving_.join();
    serving_ = std::thread([] {});
    return request_;
  }

 private:
  void serve() {
    // After the destructor's shutdown, accept fails and serve() returns without answering.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      return;
    char buffer[4096];
    // Reads only up to the blank line that ends the request head and never reads a body. A read
    // that fails or sees the client close ends the loop, and the answer is still sent.
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0)
        break;
      request_.append(buffer, static_cast<std::size_t>(n));
    }
    (void)!::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  // May be empty; the server then closes without sending anything.
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  // Written only by the serving thread; it is read through request(), which joins that thread
  // first.
  std::string request_;
  std::thread serving_;
};

// One canned server answer and the outcome plain_http_get must give for it.
struct AnswerCase {
  const char* name;
  std::string answer;
  int status;                           // 0: no answer expected
  std::optional<std::string> location;  // when status != 0
  std::string error;                    // when status == 0
};

class PlainHttpAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PlainHttpAnswers, AreReadUpToTheirHeader) {
  const AnswerCase& c = GetParam();
  OneAnswerServer server(c.answer);
  HttpAnswer answer;
  std::string error;
  // The request is the server's origin, target "/" and no extra headers.
  const bool ok = plain_http_get({server.origin(), "/", {}}, answer, error);
  if (c.status == 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, c.error);
    return;
  }
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(answer.status, c.status);
  // An answer without a Location header must leave location empty.
  EXPECT_EQ(answer.location, c.location);
}

// Each case is named by its `name`, so a failure reports the case. The Location header name
// matches in any case and its value loses surrounding spaces and tabs. The 70 KiB filler passes
// the 64 KiB header limit. ClosedInTheHeader closes the connection before the blank line that ends
// the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainHttpAnswers,
    ::testing::Values(
        AnswerCase{"Redirect", "HTTP/1.1 302 Found\r\nLocation: next?step=2\r\n\r\n", 302,
                   "next?step=2", ""},
        AnswerCase{"LocationAnyCaseTrimmed",
                   "HTTP/1.0 303 See Other\r\nContent-Length: 0\r\nlOcAtIoN: \t a://b \t\r\n\r\n",
                   303, "a://b", ""},
        AnswerCase{"PageWithBody", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200,
                   std::nullopt, ""},
        AnswerCase{"StatusWithoutReason", "HTTP/1.1 204\r\n\r\n", 204, std::nullopt, ""},
        AnswerCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", 0, std::nullopt,
                   "the answer is not HTTP/1"},
        AnswerCase{"StatusNotThreeDigits", "HTTP/1.1 30x Found\r\n\r\n", 0, std::nullopt,
                   "the answer is not HTTP/1"},
        AnswerCase{"ClosedInTheHeader", "HTTP/1.1 302 Found\r\nLocation: x", 0, std::nullopt,
                   "the connection closed before the answer's header ended"},
        AnswerCase{"HeaderTooLarge",
                   "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 0,
                   std::nullopt, "the answer's header is larger than 64 KiB"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlainHttp, SendsTheTargetHostAndHeadersAsOneRequest) {
  OneAnswerServer server("HTTP/1.1 200 OK\r\n\r\n");
  HttpAnswer answer;
  std::string error;
  ASSERT_TRUE(plain_http_get(
      {server.origin(), "/signin/a?b=c", {{"X-Token", "secret"}, {"User-Agent", "ua/1"}}}, answer,
      error))
      << error;
  EXPECT_EQ(server.request(), "GET /signin/a?b=c HTTP/1.1\r\nHost: " + server.origin().substr(7) +
                                  "\r\nX-Token: secret\r\nUser-Agent: ua/1\r\nConnection: "
                                  "close\r\n\r\n");
}

// A handler's header must not add lines to the request, nor a target split it.
TEST(PlainHttp, RefusesRequestsThatWouldNotStayOneRequest) {
  struct Case {
    HttpGet request;
    std::string error;
  };
  // Every case is refused before any connection is made, so port 9 needs no listener. A name
  // containing a line break is reported as "?" so that the error carries no control characters,
  // and port 99999 is outside the 16-bit port range.
  const Case cases[] = {
      {{"http://127.0.0.1:9", "/", {{"X-A", "v\r\nX-Injected: 1"}}},
       "header \"X-A\" is not a valid HTTP field"},
      {{"http://127.0.0.1:9", "/", {{"X A", "v"}}}, "header \"X A\" is not a valid HTTP field"},
      {{"http://127.0.0.1:9", "/", {{"X\nA", "v"}}}, "header \"?\" is not a valid HTTP field"},
      {{"http://127.0.0.1:9", "/a b", {}}, "the request target is not valid in HTTP"},
      {{"http://127.0.0.1:9", "/a\r\nHost: b", {}}, "the request target is not valid in HTTP"},
      {{"http://:80", "/", {}}, "not an http URL with a host"},
      {{"http://h:99999", "/", {}}, "not an http URL with a host"},
      {{"https://h", "/", {}}, "not an http URL with a host"},
  };
  for (const Case& c : cases) {
    HttpAnswer answer;
    std::string error;
    // Streaming the target names the failing case.
    EXPECT_FALSE(plain_http_get(c.request, answer, error)) << c.request.target;
    EXPECT_EQ(error, c.error) << c.request.target;
  }
}

TEST(PlainHttp, NoListenerIsAConnectFailure) {
  std::string origin;
  {
    // The server's destructor runs at the end of this block and closes the listener, so nothing
    // accepts on that port afterwards.
    OneAnswerServer closed("");  // a port that was free a moment ago
    origin = closed.origin();
  }
  HttpAnswer answer;
  std::string error;
  EXPECT_FALSE(plain_http_get({origin, "/", {}}, answer, error));
  // Only the prefix is checked, because the rest of the message depends on the system's error
  // text.
  EXPECT_TRUE(error.starts_with("cannot connect")) << error;
}

}  // namespace
}  // namespace vt::standin
