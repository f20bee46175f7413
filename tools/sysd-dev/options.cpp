/*
 * Turns the command line into Options, starting from the configured socket path. Each argument is
 * matched in turn. A flag that takes a value consumes the next argument whatever it is, numbers go
 * through a strict non-negative parser, and the first bad flag ends parsing with a message for
 * main. Conflicts between flags are checked after the loop, so their order does not matter, and a
 * repeated flag keeps its last value.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "config/config.h"

namespace vt::sysd_dev {
namespace {

// Parses the whole string in base 10: "42" gives 42, while "", "4x", "+4", "-1" and values too big
// for long give nullopt.
std::optional<long> number(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// "HOST:PORT" with a loopback host only: the daemon asks nobody who is calling.
bool is_loopback_address(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return false;
  const std::string_view host = text.substr(0, colon);
  const auto port = number(text.substr(colon + 1));
  return (host == "127.0.0.1" || host == "[::1]" || host == "localhost") && port && *port <= 65535;
}

}  // namespace

vt::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  // Set before the loop so that --socket can override it.
  options.socket_path = vt::platform::current_config().socket_default.resolve();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Returns at once, so any arguments after these are neither read nor checked.
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      options.asked = arg == "--version" ? Options::Asked::version : Options::Asked::help;
      return options;
    }
    // Advances i past the value it returns, so "--socket --reject" takes "--reject" as the path.
    // At the end of argv it returns nullopt without advancing.
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc)
        return std::nullopt;
      return std::string_view(argv[++i]);
    };
    const auto count = [&]() -> std::optional<long> {
      const auto text = value();
      return text ? number(*text) : std::nullopt;
    };
    if (arg == "--socket") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--socket needs a path"));
      options.socket_path = *v;
      options.socket_given = true;
    } else if (arg == "--listen-tcp") {
      const auto v = value();
      if (!v || !is_loopback_address(*v))
        return vt::unexpected(
            std::string("--listen-tcp needs 127.0.0.1:PORT (a loopback address)"));
      options.listen_tcp = std::string(*v);
    } else if (arg == "--http-port") {
      const auto v = count();
      // 0 is accepted and means any free port.
      if (!v || *v > 65535)
        return vt::unexpected(std::string("--http-port needs a port"));
      options.http_port = static_cast<int>(*v);
    } else if (arg == "--approve") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--approve needs a user name"));
      options.approve = std::string(*v);
    } else if (arg == "--remember") {
      const auto v = count();
      // Zero is refused because a limit of 0 would drop each session as soon as it is inserted.
      if (!v || *v < 1)
        return vt::unexpected(std::string("--remember needs a number of sign-ins"));
      options.remembered_sign_ins = static_cast<std::size_t>(*v);
    } else if (arg == "--approve-hint") {
      options.approve_hint = true;
    } else if (arg == "--approve-via") {
      const auto v = value();
      // An optional compares false to a literal when it is empty, so a missing value reaches the
      // same error as an unknown one.
      if (v == "redirect") {
        options.approve_via = Options::Flow::redirect;
      } else if (v == "script") {
        options.approve_via = Options::Flow::script;
      } else if (v == "form") {
        options.approve_via = Options::Flow::form;
      } else if (v == "popup") {
        options.approve_via = Options::Flow::popup;
      } else if (v == "link") {
        options.approve_via = Options::Flow::link;
      } else if (v == "meta") {
        options.approve_via = Options::Flow::meta;
      } else {
        return vt::unexpected(
            std::string("--approve-via needs redirect, script, form, popup, link or meta"));
      }
    } else if (arg == "--page") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--page needs a file"));
      std::ifstream file{std::string(*v)};
      std::ostringstream text;
      text << file.rdbuf();
      // Only a file that cannot be opened leaves `file` failed; an empty but readable file gives
      // an empty page.
      if (!file)
        return vt::unexpected("--page: cannot read " + std::string(*v));
      options.page = text.str();
    } else if (arg == "--record") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--record needs a file"));
      options.record_path = *v;
    } else if (arg == "--record-arrivals") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--record-arrivals needs a file"));
      options.arrivals_path = *v;
    } else if (arg == "--reject") {
      options.reject = true;
    } else if (arg == "--status") {
      const auto v = count();
      // gRPC status codes run from 0 to 16, and 0 is accepted too.
      if (!v || *v > 16)
        return vt::unexpected(std::string("--status needs a code 0..16"));
      options.status_code = static_cast<int>(*v);
    } else if (arg == "--status-message") {
      const auto v = value();
      if (!v)
        return vt::unexpected(std::string("--status-message needs a text"));
      options.status_message = *v;
    } else if (arg == "--delay-ms") {
      const auto v = count();
      if (!v)
        return vt::unexpected(std::string("--delay-ms needs a number"));
      // There is no upper bound; handle applies the value to each selected answer.
      options.delay = std::chrono::milliseconds(*v);
    } else if (arg == "--busy-ms") {
      const auto v = count();
      if (!v)
        return vt::unexpected(std::string("--busy-ms needs a number"));
      options.busy = std::chrono::milliseconds(*v);
    } else if (arg == "--undecodable") {
      options.undecodable = true;
    } else if (arg == "--invalid-utf8") {
      options.invalid_utf8 = true;
    } else if (arg == "--close-mid-call") {
      options.close_mid_call = true;
    } else if (arg == "--never-answer") {
      options.never_answer = true;
    } else if (arg == "--only") {
      const auto v = value();
      if (v == "interactive") {
        // Both values may be given, which then leaves scripted failures applied to neither method.
        options.only_interactive = true;
      } else if (v == "token") {
        options.only_token = true;
      } else {
        return vt::unexpected(std::string("--only needs interactive or token"));
      }
    } else {
      return vt::unexpected("unknown argument " + std::string(arg));
    }
  }
  // These checks sit after the loop so that the order of the flags does not matter.
  if (options.page && options.approve)
    return vt::unexpected(std::string("--page does not go with --approve"));
  if (options.approve_hint && (options.page || options.approve))
    return vt::unexpected(std::string("--approve-hint does not go with --approve or --page"));
  if (options.listen_tcp && options.busy.count() > 0)
    return vt::unexpected(std::string("--busy-ms needs the Unix socket, not --listen-tcp"));
  return options;
}

}  // namespace vt::sysd_dev
