/*
 * Turns the program's arguments into a SimOptions, or into a one-line reason for the first usage
 * mistake found. One loop matches each argument by name. A value comes either after '=' in the
 * same argument or as the next argument, and durations go through parse_seconds. Everything after
 * '--' goes to the host untouched, and a last check rejects the control-pipe timers when
 * --no-cancel-pipe was given.
 */
#include "options.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace vt::credprov_sim {
namespace {

// Accepts only a whole, finite, non-negative number. "1.5" gives 1.5 s, while "1.5s", "-1", "inf"
// and "" all fail: from_chars must consume every character, and the value must then pass isfinite
// and the sign check.
vt::expected<Seconds, std::string> parse_seconds(std::string_view name, std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0) {
    return vt::unexpected(fmt::format("{} needs a number of seconds, not \"{}\"", name, text));
  }
  return Seconds(value);
}

}  // namespace

std::string_view usage_text() {
  return R"(usage: vt-credprov-sim [options] [-- extra host arguments]

Does what the credential provider does: creates the result and control pipes, starts the
sign-in host with them, reads the one result frame and prints the outcome.

  --host PATH                   the host executable (default: vt_cef beside this program,
                                else the installed one, else the one of this build tree)
  --login-hint TEXT             passed to the host as --login-hint
  --no-cancel-pipe              start the host without a control pipe
  --cancel-after SECONDS        write the cancel byte after this long
  --close-control-after SECONDS close the control pipe after this long
  --timeout SECONDS             then cancel; kill the host if it has not ended --kill-after later
  --kill-after SECONDS          grace after the watchdog's cancel (default 5)
  --json                        print one JSON object instead of text lines
  --print-bytes                 also print the bytes read from the result pipe, in hex
  --help                        this text
  --version                     the product version

Ctrl-C (SIGINT) and SIGTERM write the cancel byte; a second one kills the host (without a
control pipe, the first one does).
Exit status: 0 username, 1 cancelled, 2 error, 3 protocol or process failure, 64 bad
arguments.
)";
}

vt::expected<SimOptions, std::string> parse_options(std::span<const std::string_view> args) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      // The '--' itself is dropped, and every later argument is copied as it is, even one that
      // starts with '--'.
      options.host_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    std::optional<std::string_view> inline_value;
    // Only the '--name=value' form is split, at the first '='. '--host=/a=b' gives the name
    // '--host' and the value '/a=b', while '-h=x' stays whole and is then reported as unknown.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const auto flag = [&]() -> vt::expected<void, std::string> {
      if (inline_value)
        return vt::unexpected(fmt::format("{} takes no value", arg));
      return {};
    };
    // Takes the next argument by advancing i, so the outer loop skips it. In '--host --json',
    // '--json' becomes the host path.
    const auto value = [&]() -> vt::expected<std::string_view, std::string> {
      if (inline_value)
        return *inline_value;
      if (i + 1 >= args.size())
        return vt::unexpected(fmt::format("{} needs a value", arg));
      return args[++i];
    };
    const auto seconds = [&]() -> vt::expected<Seconds, std::string> {
      const auto text = value();
      if (!text)
        return vt::unexpected(text.error());
      return parse_seconds(arg, *text);
    };

    // The flag branches set this, while the value branches return their errors at once.
    vt::expected<void, std::string> handled;
    if (arg == "--help" || arg == "-h") {
      handled = flag();
      options.help = true;
    } else if (arg == "--version") {
      handled = flag();
      options.version = true;
    } else if (arg == "--json") {
      handled = flag();
      options.json = true;
    } else if (arg == "--print-bytes") {
      handled = flag();
      options.print_bytes = true;
    } else if (arg == "--no-cancel-pipe") {
      handled = flag();
      options.cancel_pipe = false;
    } else if (arg == "--host" || arg == "--login-hint") {
      const auto text = value();
      if (!text)
        return vt::unexpected(text.error());
      (arg == "--host" ? options.host : options.login_hint) = std::string(*text);
    } else if (arg == "--cancel-after" || arg == "--close-control-after" || arg == "--timeout" ||
               arg == "--kill-after") {
      const auto s = seconds();
      if (!s)
        return vt::unexpected(s.error());
      if (arg == "--cancel-after")
        options.cancel_after = *s;
      if (arg == "--close-control-after")
        options.close_control_after = *s;
      if (arg == "--timeout")
        options.timeout = *s;
      if (arg == "--kill-after")
        options.kill_after = *s;
    } else {
      // Shows args[i] as given, so '--bogus=1' appears whole rather than cut at '='.
      return vt::unexpected(fmt::format("unknown argument \"{}\"", args[i]));
    }
    if (!handled)
      return vt::unexpected(handled.error());
  }
  // This runs after the loop, so the order of --no-cancel-pipe and the timer options does not
  // matter. A repeated option keeps its last value.
  if (!options.cancel_pipe && (options.cancel_after || options.close_control_after)) {
    return vt::unexpected(std::string(
        "--cancel-after and --close-control-after need the control pipe (drop --no-cancel-pipe)"));
  }
  return options;
}

}  // namespace vt::credprov_sim
