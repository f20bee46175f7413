// vt-credprov-sim: stands in for the credential provider that starts the sign-in host.
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "os/paths.h"
#include "os/process.h"
#include "session.h"

namespace {

using vt::credprov_sim::SessionReport;

// vt_cef beside this program (a zip or a build folder), else where the packages install it
// relative to this program, else the one this build produced.
#if defined(_WIN32)
std::optional<std::string> default_host_path() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0)
      break;
    if (n < self.size()) {
      self.resize(n);
      std::error_code error;
      const auto beside = std::filesystem::path(self).parent_path() / "vt_cef.exe";
      if (std::filesystem::is_regular_file(beside, error))
        return vt::os::path_text(beside);
      break;
    }
    self.resize(self.size() * 2);
  }
#ifdef VT_CREDPROV_SIM_BUILD_HOST
  std::error_code error;
  if (std::filesystem::is_regular_file(VT_CREDPROV_SIM_BUILD_HOST, error))
    return std::string(VT_CREDPROV_SIM_BUILD_HOST);
#endif
  return std::nullopt;
}
#else
std::optional<std::string> default_host_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const auto& candidate :
         {self.parent_path() / "vt_cef", self.parent_path() / VT_CREDPROV_SIM_INSTALLED_HOST}) {
      if (access(candidate.c_str(), X_OK) == 0)
        return candidate.lexically_normal().string();
    }
  }
#ifdef VT_CREDPROV_SIM_BUILD_HOST
  if (access(VT_CREDPROV_SIM_BUILD_HOST, X_OK) == 0)
    return std::string(VT_CREDPROV_SIM_BUILD_HOST);
#endif
  return std::nullopt;
}
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(_WIN32)
  // As UTF-8 from the wide command line: the C runtime's argv is in the ANSI code page.
  const std::vector<std::string> all = vt::os::process_arguments();
  const std::vector<std::string_view> args(all.begin() + (all.empty() ? 0 : 1), all.end());
#else
  const std::vector<std::string_view> args(argv + 1, argv + argc);
#endif
  const auto options = vt::credprov_sim::parse_options(args);
  if (!options) {
    fmt::print(stderr, "vt-credprov-sim: {}\nrun 'vt-credprov-sim --help' for the usage\n",
               options.error());
    return vt::credprov_sim::EXIT_BAD_ARGUMENTS;
  }
  if (options->help) {
    fmt::print("{}", vt::credprov_sim::usage_text());
    return 0;
  }
  if (options->version) {
    fmt::print("vt-credprov-sim {}\n", VT_PRODUCT_VERSION);
    return 0;
  }

#if !defined(_WIN32)
  // The signals the session reads through its signalfd; the host gets them unblocked.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int sig : {SIGINT, SIGTERM, SIGCHLD})
    sigaddset(&signals, sig);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
#endif

  SessionReport report;
  const auto host = options->host ? options->host : default_host_path();
  if (host) {
    report = vt::credprov_sim::run_session(*options, *host);
  } else {
    report.failure = "no vt_cef found beside this program or in the build tree: pass --host PATH";
  }
  fmt::print("{}", vt::credprov_sim::format_report(report, options->json, options->print_bytes));
  std::fflush(stdout);
  return vt::credprov_sim::exit_code(report);
}
