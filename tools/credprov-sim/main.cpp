// vt-credprov-sim: stands in for the credential provider that starts the sign-in host.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "session.h"

namespace {

using vt::credprov_sim::SessionReport;

// vt_cef beside this program (an installed tree), else the one this build produced.
std::optional<std::string> default_host_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / "vt_cef";
    if (access(beside.c_str(), X_OK) == 0)
      return beside.string();
  }
#ifdef VT_CREDPROV_SIM_BUILD_HOST
  if (access(VT_CREDPROV_SIM_BUILD_HOST, X_OK) == 0)
    return std::string(VT_CREDPROV_SIM_BUILD_HOST);
#endif
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto options = vt::credprov_sim::parse_options(args);
  if (!options) {
    fmt::print(stderr, "vt-credprov-sim: {}\n\n{}", options.error(),
               vt::credprov_sim::usage_text());
    return 3;
  }
  if (options->help) {
    fmt::print("{}", vt::credprov_sim::usage_text());
    return 0;
  }

  // The signals the session reads through its signalfd; the host gets them unblocked.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD})
    sigaddset(&signals, sig);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  SessionReport report;
  const auto host = options->host ? options->host : default_host_path();
  if (host) {
    report = vt::credprov_sim::run_session(*options, *host);
  } else {
    report.failure = "no vt_cef found beside this program or in the build tree: pass --host PATH";
  }
  fmt::print("{}", vt::credprov_sim::format_report(report, options->json));
  std::fflush(stdout);
  return vt::credprov_sim::exit_code(report);
}
