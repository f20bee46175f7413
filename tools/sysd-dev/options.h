// Command line of vt-sysd-dev.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/expected.h"

namespace vt::sysd_dev {

struct Options {
  // --help or --version: print that and exit, nothing else.
  enum class Asked { run, help, version };
  Asked asked = Asked::run;
  std::string socket_path;  // --socket, default: the configured endpoint
  bool socket_given = false;
  // --listen-tcp HOST:PORT: gRPC on loopback TCP instead of the socket (port 0: any free port)
  std::optional<std::string> listen_tcp;
  std::string http_host = "127.0.0.1";  // the sign-in page listens here only
  int http_port = 0;                    // --http-port, 0: any free port
  std::optional<std::string> approve;   // --approve USER: the page redirects at once
  // --approve-hint: the page approves the user its session's login hint names, at once (one
  // daemon, many sign-ins told apart); a session without a hint gets the form
  bool approve_hint = false;
  // --approve-via: how an approving page reaches the completion URL. A browser test's pages:
  // each also loads a cross-origin script that needs the header token.
  enum class Flow { redirect, script, form, popup, link, meta };
  Flow approve_via = Flow::redirect;
  // --page FILE: the sign-in page is FILE's text, each "{{SESSION}}" in it replaced by the
  // session's id (so that it can post its form to /signin/{{SESSION}}), for a browser test's own
  // page; the header token is checked as for the daemon's form. Not with --approve.
  std::optional<std::string> page;
  std::string record_path;  // --record FILE: one line per page request (token seen, User-Agent)
  // --record-arrivals FILE: one line per page request as it arrives: "<steady ns> METHOD PATH",
  // the steady clock being the system's monotonic one (comparable across processes)
  std::string arrivals_path;
  bool reject = false;  // --reject: TokenAuth never validates
  // --remember N: how many of the latest sessions and unused one-time tokens are kept; enough
  // for many sign-ins at once, and a daemon that runs for days does not grow
  std::size_t remembered_sign_ins = 1024;
  // Scripted failures, applied to the methods selected by --only (default both).
  std::optional<int> status_code;      // --status CODE
  std::string status_message;          // --status-message TEXT
  std::chrono::milliseconds delay{0};  // --delay-ms N
  bool undecodable = false;            // --undecodable
  bool invalid_utf8 = false;           // --invalid-utf8
  bool close_mid_call = false;         // --close-mid-call
  bool never_answer = false;           // --never-answer
  std::chrono::milliseconds busy{0};   // --busy-ms N: listener busy for N ms after start
  bool only_interactive = false;       // --only interactive
  bool only_token = false;             // --only token
};

vt::expected<Options, std::string> parse_options(int argc, char** argv);

inline constexpr const char* USAGE =
    "usage: vt-sysd-dev [--socket PATH | --listen-tcp 127.0.0.1:PORT] [--http-port N]\n"
    "                   [--approve USER [--approve-via redirect|script|form|popup|link|meta]\n"
    "                    | --approve-hint | --page FILE]\n"
    "                   [--reject] [--remember N]\n"
    "                   [--record FILE] [--record-arrivals FILE]\n"
    "                   [--status CODE [--status-message TEXT]] [--delay-ms N] [--undecodable]\n"
    "                   [--invalid-utf8] [--close-mid-call] [--never-answer] [--busy-ms N]\n"
    "                   [--only interactive|token]\n"
    "       vt-sysd-dev --help | --version\n"
    "Started by its systemd socket unit, it serves on the socket the unit passes.\n";

}  // namespace vt::sysd_dev
