/*
 * Makes one blocking HTTP/1.1 GET over plain TCP and keeps only the answer's status code and
 * Location field. plain_http_get splits the origin into host, port and Host value, then builds a
 * request head that rejects line breaks. It connects through a non-blocking socket bounded by poll
 * timeouts, sends the head, then reads and parses up to the blank line. Any failing step writes
 * its reason into error and the call returns false; the body is never read.
 */
#include "plain_http.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/unique_fd.h"

namespace vt::standin {
namespace {

// Each limit bounds one wait, not the whole request: every poll while connecting, sending or
// reading restarts its own timeout.
constexpr int CONNECT_TIMEOUT_MS = 5000;
constexpr int IO_TIMEOUT_MS = 10000;
// An answer's status line and header fields; a redirect needs a few hundred bytes.
constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

struct Authority {
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
  std::string host_header;
};

std::optional<Authority> parse_authority(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (!origin.starts_with(scheme))
    return std::nullopt;
  std::string_view rest = origin.substr(scheme.size());
  if (const auto at = rest.rfind('@'); at != std::string_view::npos)
    rest = rest.substr(at + 1);  // credentials in the URL are not sent
  Authority out;
  out.host_header = std::string(rest);
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    out.host = std::string(rest.substr(1, close - 1));
    port = rest.substr(close + 1);
  } else {
    const auto colon = rest.find(':');
    out.host = std::string(rest.substr(0, colon));
    port = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
  }
  if (port.empty() || port == ":") {
    out.port = "80";
  } else {
    port.remove_prefix(1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    out.port = std::string(port);
  }
  if (out.host.empty())
    return std::nullopt;
  return out;
}

bool is_token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A request line and fields that a handler's header cannot split or extend.
std::optional<std::string> request_head(const HttpGet& request, const Authority& authority,
                                        std::string& error) {
  auto breaks_line = [](std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  if (breaks_line(request.target) || request.target.find(' ') != std::string::npos) {
    error = "the request target is not valid in HTTP";
    return std::nullopt;
  }
  std::string head = "GET " + request.target + " HTTP/1.1\r\nHost: " + authority.host_header;
  head += "\r\n";
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char) ||
        breaks_line(value)) {
      // A name holding CR, LF or NUL is shown as "?" so the error text itself stays on one line.
      error = "header \"" + (breaks_line(name) ? std::string("?") : name) +
              "\" is not a valid HTTP field";
      return std::nullopt;
    }
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  // Asks the server to end the connection after its answer, the only one read on this connection.
  head += "Connection: close\r\n\r\n";
  return head;
}

bool wait_for(int fd, short events, int timeout_ms, std::string& error) {
  pollfd entry{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&entry, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) {
    error = "timed out";
    return false;
  }
  if (rc < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Also true on POLLERR or POLLHUP, since revents is not checked; the caller's next call then
  // meets the error.
  return true;
}

vt::UniqueFd connect_to(const Authority& authority, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is already checked digits, so no service lookup is needed.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(authority.host.c_str(), authority.port.c_str(), &hints, &found);
      rc != 0) {
    error = std::string("cannot resolve the host: ") + ::gai_strerror(rc);
    return {};
  }
  // This default is the error when the address list is empty; otherwise error holds the reason of
  // the last address that failed.
  error = "cannot connect";
  vt::UniqueFd connected;
  for (const addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    vt::UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd)
      continue;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = std::string("cannot connect: ") + std::strerror(errno);
        continue;
      }
      std::string why;
      if (!wait_for(fd.get(), POLLOUT, CONNECT_TIMEOUT_MS, why)) {
        error = "cannot connect: " + why;
        continue;
      }
      int failure = 0;
      socklen_t size = sizeof failure;
      // Writable after EINPROGRESS only means the attempt finished; SO_ERROR tells whether it
      // succeeded.
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
        error = std::string("cannot connect: ") + std::strerror(failure != 0 ? failure : errno);
        continue;
      }
    }
    connected = std::move(fd);
  }
  ::freeaddrinfo(found);
  return connected;
}

bool send_all(int fd, std::string_view data, std::string& error) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLOUT, IO_TIMEOUT_MS, error))
        return false;
    } else {
      error = std::string("cannot send the request: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The status line and header fields, up to the empty line.
std::optional<std::string> read_head(int fd, std::string& error) {
  std::string in;
  char buffer[4096];
  for (;;) {
    // Returns the status line and fields with their CRLFs but without the blank line: "HTTP/1.1
    // 302 Found\r\nLocation: /a\r\n\r\n" gives everything up to "/a\r\n". Bytes received past the
    // blank line are dropped.
    if (const auto end = in.find("\r\n\r\n"); end != std::string::npos)
      return in.substr(0, end + 2);
    // Checked before each read of up to 4096 bytes, so the blank line is looked for in at most 64
    // KiB plus one read.
    if (in.size() > MAX_HEAD_BYTES) {
      error = "the answer's header is larger than 64 KiB";
      return std::nullopt;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      in.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      error = "the connection closed before the answer's header ended";
      return std::nullopt;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!wait_for(fd, POLLIN, IO_TIMEOUT_MS, error))
        return std::nullopt;
    } else {
      error = std::string("cannot read the answer: ") + std::strerror(errno);
      return std::nullopt;
    }
  }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool parse_head(std::string_view head, HttpAnswer& answer, std::string& error) {
  // "HTTP/1.x NNN reason"
  const auto line_end = head.find("\r\n");
  const std::string_view status_line = head.substr(0, line_end);
  // Fixed positions: in "HTTP/1.1 302 Found" index 8 is the blank, 9 to 11 are the digits and 12,
  // if present, another blank, so "HTTP/1.1 204" with no reason passes too.
  if (status_line.size() < 12 || !status_line.starts_with("HTTP/1.") || status_line[8] != ' ' ||
      !std::all_of(status_line.begin() + 9, status_line.begin() + 12,
                   [](char c) { return c >= '0' && c <= '9'; }) ||
      (status_line.size() > 12 && status_line[12] != ' ')) {
    error = "the answer is not HTTP/1";
    return false;
  }
  answer.status =
      (status_line[9] - '0') * 100 + (status_line[10] - '0') * 10 + (status_line[11] - '0');
  std::string_view fields = head.substr(line_end + 2);
  while (!fields.empty()) {
    const auto end = fields.find("\r\n");
    const std::string_view field = fields.substr(0, end);
    fields.remove_prefix(std::min(fields.size(), end + 2));
    const auto colon = field.find(':');
    // Only Location is kept, its name matched ignoring case; lines without ':' are skipped, and if
    // Location occurs more than once the last one wins.
    if (colon == std::string_view::npos || !equal_ignoring_case(field.substr(0, colon), "location"))
      continue;
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
      value.remove_suffix(1);
    answer.location = std::string(value);
  }
  return true;
}

}  // namespace

bool plain_http_get(const HttpGet& request, HttpAnswer& answer, std::string& error) {
  const auto authority = parse_authority(request.origin);
  if (!authority) {
    error = "not an http URL with a host";
    return false;
  }
  const auto head = request_head(request, *authority, error);
  if (!head)
    return false;
  const vt::UniqueFd fd = connect_to(*authority, error);
  if (!fd || !send_all(fd.get(), *head, error))
    return false;
  const auto answer_head = read_head(fd.get(), error);
  // True means a head was parsed, whatever the status; location is left as it was when the answer
  // has none.
  return answer_head && parse_head(*answer_head, answer, error);
}

}  // namespace vt::standin
