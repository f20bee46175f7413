// The basic URL parser: the URL Standard's state machine, run over UTF-8 bytes. Every code point
// the machine tests is ASCII, so bytes from 0x80 up only ever reach percent-encoding, which
// handles them a whole sequence at a time. States that consume runs (authority, host, port,
// path segments, query, fragment) scan the run at once instead of buffering code point by code
// point; they leave the pointer where the one-at-a-time machine would.
#include <cstddef>
#include <cstring>

#include "url/percent_encoding.h"
#include "url/url.h"

namespace vt::platform::url_detail {
namespace {

// Turns an input string and an optional base Url into a parsed Url or a UrlError, following the
// URL Standard's basic parser. The UrlParser constructor trims and cleans the input once. run()
// then calls step() repeatedly; each call dispatches on state_ and reads the byte at pointer_, and
// the loop moves pointer_ on by one after every step. A state that sets pointer_ back by one makes
// the next step re-read the same byte in its new state. The run-scanning helpers leave pointer_ on
// the last byte they consumed, or one before the byte the next state must see. Every result is
// written into url_, which run() returns once the pointer passes the end.
constexpr int END = -1;

// State::scheme is entered only from scheme_start, and file_host can hand a drive letter straight
// to path through segment_start_.
enum class State : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Only these exact lower-case names are special; scheme_state lowers the scheme first, so "HTTP:"
// classifies as http.
SchemeKind classify_scheme(std::string_view scheme) {
  if (scheme == "http")
    return SchemeKind::http;
  if (scheme == "https")
    return SchemeKind::https;
  if (scheme == "ws")
    return SchemeKind::ws;
  if (scheme == "wss")
    return SchemeKind::wss;
  if (scheme == "ftp")
    return SchemeKind::ftp;
  if (scheme == "file")
    return SchemeKind::file;
  return SchemeKind::other;
}

// file and other have no default port, so port_state never drops an explicit port for them.
std::optional<std::uint16_t> default_port(SchemeKind kind) {
  switch (kind) {
    case SchemeKind::http:
    case SchemeKind::ws:
      return 80;
    case SchemeKind::https:
    case SchemeKind::wss:
      return 443;
    case SchemeKind::ftp:
      return 21;
    case SchemeKind::file:
    case SchemeKind::other:
      break;
  }
  return std::nullopt;
}

// Bytes 0x00 through 0x20, the C0 controls and space, are trimmed from both ends of the input.
constexpr bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

bool contains_byte(std::string_view s, char byte) {
  return !s.empty() && std::memchr(s.data(), byte, s.size()) != nullptr;
}

// Accepts "C|" as well as "C:"; path_state rewrites the '|' form to ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// True for "C:", "C:/x" and "c|?q", but false for "C:x", where the pair is followed by something
// other than a separator, '?' or '#'.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// `lower` must already be lower case, because only `a` is folded; ("%2E", "%2e") matches.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i])
      return false;
  }
  return true;
}

// Dot segments are tested after percent-encoding, and '%' is not in PATH_SET, so a written "%2e"
// survives to be matched here in either case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// input_ may view cleaned_, which is a member, so a copied or moved parser would still view the
// old object's buffer; parse_url builds and runs one in a single expression.
class UrlParser {
 public:
  UrlParser(std::string_view input, const Url* base) : base_(base) {
    while (!input.empty() && is_c0_or_space(input.front()))
      input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back()))
      input.remove_suffix(1);
    // Tabs and newlines anywhere inside are removed; the copy is made only when one occurs, and
    // otherwise input_ views the caller's buffer.
    if (contains_byte(input, '\t') || contains_byte(input, '\n') || contains_byte(input, '\r')) {
      cleaned_.reserve(input.size());
      for (char c : input) {
        if (!is_tab_or_newline(c))
          cleaned_.push_back(c);
      }
      input = cleaned_;
    }
    input_ = input;
    size_ = static_cast<std::ptrdiff_t>(input.size());
  }

  vt::expected<Url, UrlError> run() {
    for (std::ptrdiff_t p = 0;; ++p) {
      pointer_ = p;
      if (auto failure = step())
        return vt::unexpected(*failure);
      p = pointer_;
      if (p >= size_)
        break;
    }
    return std::move(url_);
  }

 private:
  // Returns the byte as 0 to 255, or END for any index outside the input, including the -1 that
  // scheme_state sets to restart.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < size_ ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                               : END;
  }
  // Expects 0 <= from <= to <= size_.
  std::string_view slice(std::ptrdiff_t from, std::ptrdiff_t to) const {
    return input_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }
  // True for file as well as the five web schemes: every kind except other.
  bool special() const { return url_.scheme_kind_ != SchemeKind::other; }
  // EOF, "/", "?", "#", and "\" in special URLs: where an authority, host or port ends.
  bool ends_authority(int c) const {
    return c == END || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
  }
  // A backslash separates segments only in special URLs; in others it stays inside the segment.
  bool is_path_slash(int c) const { return c == '/' || (c == '\\' && special()); }

  static UrlError fail(UrlErrorKind kind) { return UrlError{kind}; }

  // Used by relative and relative_slash; the file states copy only the host and host kind.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }

  void set_scheme(std::string scheme) {
    url_.scheme_kind_ = classify_scheme(scheme);
    url_.scheme_ = std::move(scheme);
  }

  // Drops the last segment: "/a/b" becomes "/a", and "/a" becomes "". A file path that is only a
  // normalized drive letter, "/C:", is kept, so ".." cannot climb above the drive.
  void shorten_path() {
    std::string& path = url_.path_;
    if (path.empty())
      return;
    const std::size_t last = path.rfind('/');
    if (url_.scheme_kind_ == SchemeKind::file && last == 0 &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    path.resize(last);
  }

  // Each call replaces any copied query or fragment with an empty one, so a lone "?" yields a
  // present but empty query.
  void start_query() {
    url_.query_.emplace();
    state_ = State::query;
  }
  void start_fragment() {
    url_.fragment_.emplace();
    state_ = State::fragment;
  }

  void set_host(HostKind kind, std::string serialized) {
    url_.host_kind_ = kind;
    url_.host_ = std::move(serialized);
  }

  std::optional<UrlError> step();
  std::optional<UrlError> scheme_state();
  std::optional<UrlError> authority_state();
  std::optional<UrlError> host_state();
  std::optional<UrlError> port_state();
  std::optional<UrlError> file_host_state();
  void path_state();
  void opaque_path_state();

  std::string_view input_;
  std::string cleaned_;
  std::ptrdiff_t size_ = 0;
  std::ptrdiff_t pointer_ = 0;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  // Where the current path segment starts when it does not start at the pointer: the
  // drive-letter quirk of the file host state hands its buffer to the path state.
  std::ptrdiff_t segment_start_ = -1;
};

std::optional<UrlError> UrlParser::step() {
  const std::ptrdiff_t p = pointer_;
  const int c = at(p);
  switch (state_) {
    case State::scheme_start:
      // A leading letter may start a scheme; anything else, END included, is re-read as a
      // schemeless reference.
      if (c != END && is_ascii_alpha(static_cast<char>(c))) {
        state_ = State::scheme;
        return scheme_state();
      }
      state_ = State::no_scheme;
      --pointer_;
      return std::nullopt;

    case State::scheme:
      return scheme_state();

    case State::no_scheme:
      // A schemeless input needs a base, so "//x" or "a" alone fails here.
      if (base_ == nullptr)
        return fail(UrlErrorKind::relative_url_without_base);
      // Against an opaque base only "#..." works: scheme, path and query are kept and a new
      // fragment starts. pointer_ stays on '#', so the next step begins after it.
      if (base_->opaque_path_ && c != '#') {
        return fail(UrlErrorKind::relative_url_with_opaque_path_base);
      }
      if (base_->opaque_path_) {
        url_.scheme_ = base_->scheme_;
        url_.scheme_kind_ = base_->scheme_kind_;
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        start_fragment();
      } else {
        state_ = base_->scheme_kind_ == SchemeKind::file ? State::file : State::relative;
        --pointer_;
      }
      return std::nullopt;

    case State::special_relative_or_authority:
      // Both slashes are consumed, by this increment plus the loop's; one slash or none is re-read
      // in the relative state.
      if (c == '/' && at(p + 1) == '/') {
        state_ = State::special_authority_ignore_slashes;
        ++pointer_;
      } else {
        state_ = State::relative;
        --pointer_;
      }
      return std::nullopt;

    case State::path_or_authority:
      // scheme_state already skipped the first slash, so this second one is consumed and the
      // authority begins after "//".
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        --pointer_;
      }
      return std::nullopt;

    case State::relative:
      // Only the scheme is taken before the slash test; path and query come from the base only
      // when the reference has no leading slash.
      url_.scheme_ = base_->scheme_;
      url_.scheme_kind_ = base_->scheme_kind_;
      if (is_path_slash(c)) {
        state_ = State::relative_slash;
        return std::nullopt;
      }
      copy_authority_from_base();
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != END) {
        url_.query_.reset();
        shorten_path();
        state_ = State::path;
        --pointer_;
      }
      return std::nullopt;

    case State::relative_slash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        copy_authority_from_base();
        state_ = State::path;
        --pointer_;
      }
      return std::nullopt;

    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      if (c == '/' && at(p + 1) == '/') {
        ++pointer_;
      } else {
        --pointer_;
      }
      return std::nullopt;

    case State::special_authority_ignore_slashes:
      // Every '/' and '\\' is skipped whatever the scheme, because this state is reached only for
      // special URLs.
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        --pointer_;
      }
      return std::nullopt;

    case State::authority:
      return authority_state();
    case State::host:
      return host_state();
    case State::port:
      return port_state();

    case State::file:
      // The scheme is set here even when it came from a base, and the host starts empty.
      set_scheme("file");
      set_host(HostKind::empty, std::string{});
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_ != nullptr && base_->scheme_kind_ == SchemeKind::file) {
        url_.host_ = base_->host_;
        url_.host_kind_ = base_->host_kind_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != END) {
          url_.query_.reset();
          if (!starts_with_windows_drive_letter(slice(p, size_))) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::path;
          --pointer_;
        }
      } else {
        // Without a file base the bytes form the path directly, so "file:x" gets an empty host and
        // path "/x".
        state_ = State::path;
        --pointer_;
      }
      return std::nullopt;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
        return std::nullopt;
      }
      if (base_ != nullptr && base_->scheme_kind_ == SchemeKind::file) {
        url_.host_ = base_->host_;
        url_.host_kind_ = base_->host_kind_;
        const std::string_view base_path = base_->path_;
        // first is the base path's first segment: for "/C:/x", end is 3 and first is "C:". With no
        // second slash, end - 1 wraps and substr takes the rest.
        const std::size_t end = base_path.find('/', 1);
        const std::string_view first =
            base_path.empty() ? std::string_view{} : base_path.substr(1, end - 1);
        if (!starts_with_windows_drive_letter(slice(p, size_)) && !base_path.empty() &&
            is_normalized_windows_drive_letter(first)) {
          url_.path_ += '/';
          url_.path_ += first;
        }
      }
      state_ = State::path;
      --pointer_;
      return std::nullopt;

    case State::file_host:
      return file_host_state();

    case State::path_start:
      // A special URL always gets a path: one leading separator is consumed, and anything else,
      // END included, is re-read by the path state.
      if (special()) {
        state_ = State::path;
        if (c != '/' && c != '\\')
          --pointer_;
      } else if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != END) {
        state_ = State::path;
        if (c != '/')
          --pointer_;
      }
      return std::nullopt;

    case State::path:
      path_state();
      return std::nullopt;

    case State::opaque_path:
      opaque_path_state();
      return std::nullopt;

    case State::query: {
      // The query runs to the first '#' or the end, and at END the slice is empty. pointer_ lands
      // on '#', which the loop then steps over into the fragment.
      const std::size_t hash = p < size_ ? input_.find('#', static_cast<std::size_t>(p)) : 0;
      const std::ptrdiff_t q =
          p >= size_ ? p
                     : (hash == std::string_view::npos ? size_ : static_cast<std::ptrdiff_t>(hash));
      // Special URLs also encode the apostrophe: "?a'b" becomes "?a%27b" for https but stays as it
      // is for a non-special scheme.
      append_percent_encoded(*url_.query_, slice(p, q), special() ? SPECIAL_QUERY_SET : QUERY_SET);
      if (q < size_)
        start_fragment();
      pointer_ = q;
      return std::nullopt;
    }

    case State::fragment:
      // The fragment takes every remaining byte, '#' included, so "#a#b" gives fragment "a#b".
      if (p < size_)
        append_percent_encoded(*url_.fragment_, slice(p, size_), FRAGMENT_SET);
      pointer_ = size_;
      return std::nullopt;
  }
  return std::nullopt;
}

// Scans letters, digits, '+', '-' and '.' from the first letter. The run counts as a scheme only
// when a ':' ends it, so "a b:" or "example.com" restart as schemeless.
std::optional<UrlError> UrlParser::scheme_state() {
  // Runs once, at the scheme's first letter: the scheme is everything up to a ":".
  const std::ptrdiff_t start = pointer_;
  std::ptrdiff_t q = start;
  while (true) {
    const int c = at(q);
    if (c == END)
      break;
    const char ch = static_cast<char>(c);
    if (!is_ascii_alpha(ch) && !is_ascii_digit(ch) && ch != '+' && ch != '-' && ch != '.')
      break;
    ++q;
  }
  if (at(q) != ':') {
    // Not a scheme after all: start over from the first code point without one.
    state_ = State::no_scheme;
    // -1 so that the loop's increment makes the next step read index 0.
    pointer_ = -1;
    return std::nullopt;
  }
  // The scheme is stored in lower case: "HTTP:" gives "http".
  std::string scheme(slice(start, q));
  for (char& ch : scheme)
    ch = ascii_lower(ch);
  set_scheme(std::move(scheme));
  pointer_ = q;
  // pointer_ stays on ':' and the loop steps past it. A special scheme equal to the base's may be
  // relative, as "http:x" against an http base. A non-special scheme followed by '/' skips that
  // slash here; anything else, such as "mailto:x", becomes an opaque path.
  if (url_.scheme_kind_ == SchemeKind::file) {
    state_ = State::file;
  } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
    state_ = State::special_relative_or_authority;
  } else if (special()) {
    state_ = State::special_authority_slashes;
  } else if (at(q + 1) == '/') {
    state_ = State::path_or_authority;
    ++pointer_;
  } else {
    url_.opaque_path_ = true;
    state_ = State::opaque_path;
  }
  return std::nullopt;
}

// Each '@' flushes the bytes since the previous one into the userinfo: into the username before
// any ':', into the password after it. A repeated '@' is kept as "%40", so "a:b@c@h" gives
// username "a", password "b%40c" and host "h".
std::optional<UrlError> UrlParser::authority_state() {
  // Runs once, at the authority's first code point: userinfo up to the last "@", then the host.
  std::ptrdiff_t buffer_start = pointer_;
  for (std::ptrdiff_t q = pointer_;; ++q) {
    const int c = at(q);
    if (c == '@') {
      std::string* target = password_token_seen_ ? &url_.password_ : &url_.username_;
      if (at_sign_seen_)
        target->append("%40");
      at_sign_seen_ = true;
      std::string_view buffer = slice(buffer_start, q);
      if (!password_token_seen_) {
        const std::size_t colon = buffer.find(':');
        // Only the first ':' splits; later ones stay in the password, encoded as %3A because
        // USERINFO_SET holds ':'.
        append_percent_encoded(url_.username_, buffer.substr(0, colon), USERINFO_SET);
        if (colon == std::string_view::npos) {
          buffer = {};
        } else {
          password_token_seen_ = true;
          buffer.remove_prefix(colon + 1);
        }
      }
      append_percent_encoded(url_.password_, buffer, USERINFO_SET);
      buffer_start = q + 1;
    } else if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_start == q)
        return fail(UrlErrorKind::empty_host);
      // The host state re-reads from buffer_start: just after the last '@', or the authority's
      // start when there was none.
      pointer_ = buffer_start - 1;
      state_ = State::host;
      return std::nullopt;
    }
  }
}

// Scans to a ':' outside brackets, which hands over to the port, or to an authority terminator.
// Bracket tracking keeps the colons of "[::1]" inside the host.
std::optional<UrlError> UrlParser::host_state() {
  const std::ptrdiff_t start = pointer_;
  bool inside_brackets = false;
  for (std::ptrdiff_t q = start;; ++q) {
    const int c = at(q);
    if (c == ':' && !inside_brackets) {
      if (q == start)
        return fail(UrlErrorKind::empty_host);
      std::string host;
      // The second argument is true only for non-special schemes.
      auto kind = parse_host(slice(start, q), !special(), host);
      if (!kind)
        return kind.error();
      set_host(*kind, std::move(host));
      state_ = State::port;
      // pointer_ stays on ':' so the port starts after it; at a terminator pointer_ goes back one
      // so that path_start sees it.
      pointer_ = q;
      return std::nullopt;
    }
    if (ends_authority(c)) {
      // Only special URLs reject an empty host; for others the empty buffer goes to parse_host.
      if (special() && q == start)
        return fail(UrlErrorKind::empty_host);
      std::string host;
      auto kind = parse_host(slice(start, q), !special(), host);
      if (!kind)
        return kind.error();
      set_host(*kind, std::move(host));
      state_ = State::path_start;
      pointer_ = q - 1;
      return std::nullopt;
    }
    if (c == '[')
      inside_brackets = true;
    if (c == ']')
      inside_brackets = false;
  }
}

// Accumulates decimal digits up to the first non-digit. Failing as soon as the value passes 65535
// keeps it within 32 bits and rejects "65536".
std::optional<UrlError> UrlParser::port_state() {
  const std::ptrdiff_t start = pointer_;
  std::ptrdiff_t q = start;
  std::uint32_t value = 0;
  while (at(q) != END && is_ascii_digit(static_cast<char>(at(q)))) {
    value = value * 10 + static_cast<std::uint32_t>(at(q) - '0');
    if (value > 65535)
      return fail(UrlErrorKind::invalid_port);
    ++q;
  }
  if (!ends_authority(at(q)))
    return fail(UrlErrorKind::invalid_port);
  if (q > start) {
    const auto port = static_cast<std::uint16_t>(value);
    if (default_port(url_.scheme_kind_) == port) {
      url_.port_.reset();
    } else {
      url_.port_ = port;
    }
  }
  state_ = State::path_start;
  pointer_ = q - 1;
  return std::nullopt;
}

// Takes the bytes up to '/', '\\', '?', '#' or the end as the candidate host, and sets pointer_
// one before the terminator.
std::optional<UrlError> UrlParser::file_host_state() {
  const std::ptrdiff_t start = pointer_;
  std::ptrdiff_t q = start;
  for (int c = at(q); c != END && c != '/' && c != '\\' && c != '?' && c != '#'; c = at(++q)) {
  }
  const std::string_view buffer = slice(start, q);
  pointer_ = q - 1;
  if (is_windows_drive_letter(buffer)) {
    // "file://C:/x": the drive letter is no host but the first path segment.
    segment_start_ = start;
    // The next step's pointer_ is the terminator, so path_state scans nothing and appends the
    // segment from segment_start_ up to it.
    state_ = State::path;
    return std::nullopt;
  }
  if (buffer.empty()) {
    set_host(HostKind::empty, std::string{});
    state_ = State::path_start;
    return std::nullopt;
  }
  std::string host;
  // Parsed as for a special scheme.
  auto kind = parse_host(buffer, false, host);
  if (!kind)
    return kind.error();
  if (host == "localhost") {
    set_host(HostKind::empty, std::string{});
  } else {
    set_host(*kind, std::move(host));
  }
  state_ = State::path_start;
  return std::nullopt;
}

// Appends one segment, from pointer_ or segment_start_ up to the next separator, '?', '#' or END,
// as "/" followed by its percent-encoding; dot segments are undone at once.
void UrlParser::path_state() {
  const std::ptrdiff_t start = segment_start_ >= 0 ? segment_start_ : pointer_;
  // Cleared after use so that later segments start at the pointer.
  segment_start_ = -1;
  std::ptrdiff_t q = pointer_;
  for (int c = at(q); c != END && !is_path_slash(c) && c != '?' && c != '#'; c = at(++q)) {
  }
  const int c = at(q);
  std::string& path = url_.path_;
  const std::size_t mark = path.size();
  path.push_back('/');
  append_percent_encoded(path, slice(start, q), PATH_SET);
  const std::string_view segment = std::string_view(path).substr(mark + 1);
  // ".." removes itself and the previous segment. When no separator follows, a '/' is put back, so
  // "/a/b/.." ends as "/a/", while "/a/../b" goes on to "/b".
  if (is_double_dot_segment(segment)) {
    path.resize(mark);
    shorten_path();
    if (!is_path_slash(c))
      path.push_back('/');
  } else if (is_single_dot_segment(segment)) {
    path.resize(mark);
    if (!is_path_slash(c))
      path.push_back('/');
  } else if (url_.scheme_kind_ == SchemeKind::file && mark == 0 &&
             is_windows_drive_letter(segment)) {
    // A drive letter as the first file segment is normalized: "/C|" has '|' at index 2 and becomes
    // "/C:".
    path[mark + 2] = ':';
  }
  if (c == '?')
    start_query();
  if (c == '#')
    start_fragment();
  // pointer_ lands on the terminator; the loop steps past it into the next segment, the query or
  // the fragment.
  pointer_ = q;
}

// Everything up to '?' or '#' is a single path string, encoded only for C0 controls and bytes from
// 0x7F up, with no leading '/' and no dot-segment handling.
void UrlParser::opaque_path_state() {
  const std::ptrdiff_t start = pointer_;
  std::ptrdiff_t q = start;
  for (int c = at(q); c != END && c != '?' && c != '#'; c = at(++q)) {
  }
  std::string& path = url_.path_;
  if (q > start && q < size_ && at(q - 1) == ' ') {
    // A space just before the query or fragment is escaped so it cannot be lost as trailing.
    append_percent_encoded(path, slice(start, q - 1), C0_CONTROL_SET);
    // "mailto:a ?q" gives path "a%20"; spaces anywhere else stay literal.
    path.append("%20");
  } else {
    append_percent_encoded(path, slice(start, q), C0_CONTROL_SET);
  }
  if (at(q) == '?')
    start_query();
  if (at(q) == '#')
    start_fragment();
  pointer_ = q;
}

}  // namespace vt::platform::url_detail

namespace vt::platform {

// base may be null; then only inputs that begin with a scheme and ':' can parse.
vt::expected<Url, UrlError> parse_url(std::string_view input, const Url* base) {
  return url_detail::UrlParser(input, base).run();
}

}  // namespace vt::platform
