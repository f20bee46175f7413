#include "chromium_hand_over.h"

#include <fmt/core.h>

#include "affordance.h"
#include "chromium_engine_state.h"
#include "records.h"

namespace vt::standin {
namespace {

// Reports once Chromium's messages sent before now have been handled: the event of the
// navigation whose hand-over this is was written to the pipe before Chromium started the stub,
// so it has been handed to the host by the time the reply to a later command arrives.
void after_pending_events(std::function<void()> then) {
  auto& state = chromium_state();
  std::unique_lock lock(state.mutex);
  if (!state.cdp) {
    lock.unlock();
    then();
    return;
  }
  state.send("Browser.getVersion", CdpConnection::Json::object(), {},
             [then = std::move(then)](const CdpConnection::Json*, const std::string&) { then(); });
}

void on_scheme_checked(std::string scheme) {
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: Chromium hands {}: to the operating system\n",
               scheme);
  }
  after_pending_events([scheme = std::move(scheme)] {
    bool asked = false;
    {
      auto& state = chromium_state();
      std::lock_guard lock(state.mutex);
      asked = state.asked_schemes.contains(scheme);
    }
    if (!asked) {
      report_escape(fmt::format("external protocol {}:", scheme), "os hand-over");
    }
  });
}

}  // namespace

void on_hand_over(std::string line) {
  const auto space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "check") {
    on_scheme_checked(url_scheme(argument + ":"));
  } else if (verb == "open") {
    // Never the URL itself: it may carry the one-time token.
    const std::string scheme = url_scheme(argument);
    report_escape(fmt::format("external protocol {}:", scheme.empty() ? "file" : scheme),
                  "os hand-over");
  }
}

}  // namespace vt::standin
