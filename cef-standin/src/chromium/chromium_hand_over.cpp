/*
 * Turns each line the stubs append to the hand-over log into a decision. A "check" line only
 * records its scheme in checked_schemes under the engine's lock, because the host may still be
 * asked about it; report_unasked_hand_overs judges those at the cycle's end. An "open" line is an
 * escape at once.
 */
#include "chromium_hand_over.h"

#include <fmt/core.h>

#include "affordance.h"
#include "chromium_engine_state.h"
#include "records.h"

namespace vt::standin {
namespace {

void on_scheme_checked(std::string scheme) {
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: Chromium hands {}: to the operating system\n",
               scheme);
  }
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  state.checked_schemes.insert(std::move(scheme));
}

}  // namespace

void on_hand_over(std::string line) {
  const auto space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "check") {
    // The argument is a bare scheme, so a colon is added for url_scheme to find it: "check mailto"
    // gives "mailto:", then "mailto".
    on_scheme_checked(url_scheme(argument + ":"));
  } else if (verb == "open") {
    // Never the URL itself: it may carry the one-time token.
    const std::string scheme = url_scheme(argument);
    // A plain path, such as a downloaded file or a folder, has no scheme and is reported as file.
    report_escape(fmt::format("external protocol {}:", scheme.empty() ? "file" : scheme),
                  "os hand-over");
  }
}

void report_unasked_hand_overs(const std::set<std::string>& checked,
                               const std::set<std::string>& asked) {
  for (const std::string& scheme : checked) {
    if (!asked.contains(scheme)) {
      report_escape(fmt::format("external protocol {}:", scheme), "os hand-over");
    }
  }
}

}  // namespace vt::standin
