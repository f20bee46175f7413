#include "chromium_launch.h"

#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "include/internal/cef_types.h"

extern char** environ;

namespace vt::standin {
namespace {

// Chromium asks xdg-settings whether it handles a scheme itself just before it hands a URL of
// that scheme to the operating system (xdg-open). The stub answers "yes", so that nothing is
// handed over and no dialog asks, and appends "check <scheme>" to the hand-over log (its quoted
// path replaces {0}): the engine decides whether the host had the chance to stop it. The
// startup check of the default browser is not a hand-over.
constexpr const char* kXdgSettingsStub =
    "#!/bin/sh\n"
    "case \"$1 $2\" in\n"
    "  \"check default-url-scheme-handler\")\n"
    "    printf 'check %s\\n' \"$3\" >>{0}\n"
    "    echo yes ;;\n"
    "  \"check default-web-browser\") echo yes ;;\n"
    "esac\n"
    "exit 0\n";

// Whatever Chromium opens through the operating system anyway (a URL, a downloaded file, a
// folder) is logged as "open <argument>" and opened nowhere.
constexpr const char* kXdgOpenStub =
    "#!/bin/sh\n"
    "printf 'open %s\\n' \"$1\" >>{0}\n"
    "exit 0\n";

// `text` as one word of a shell script.
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Chromium's own logging switches for the framework's log severity.
void add_log_switches(const RecordedSettings& settings, std::vector<std::string>& argv) {
  if (settings.log_severity == LOGSEVERITY_DISABLE) {
    argv.emplace_back("--disable-logging");
    return;
  }
  if (settings.log_file.empty()) {
    return;
  }
  argv.emplace_back("--enable-logging");
  argv.push_back("--log-file=" + settings.log_file);
  switch (settings.log_severity) {
    case LOGSEVERITY_VERBOSE:
      argv.emplace_back("--log-level=0");
      argv.emplace_back("--v=1");
      break;
    case LOGSEVERITY_WARNING:
      argv.emplace_back("--log-level=1");
      break;
    case LOGSEVERITY_ERROR:
      argv.emplace_back("--log-level=2");
      break;
    case LOGSEVERITY_FATAL:
      argv.emplace_back("--log-level=3");
      break;
    default:
      argv.emplace_back("--log-level=0");
      break;
  }
}

bool has_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace

std::string chromium_binary() {
  const char* override_path = std::getenv("VT_STANDIN_CHROMIUM");
  return override_path != nullptr && *override_path != '\0' ? override_path
                                                            : "/usr/lib/chromium/chromium";
}

vt::expected<ChromiumLaunch, std::string> ChromiumLaunch::prepare(
    const RecordedSettings* settings) {
  namespace fs = std::filesystem;
  ChromiumLaunch launch;
  std::error_code error;
  std::string pattern = (fs::temp_directory_path(error) / "vt-standin-chromium-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return vt::unexpected(fmt::format("mkdtemp: {}", std::strerror(errno)));
  }
  launch.private_dir_ = pattern;
  const fs::path home = launch.private_dir_ / "home";
  const fs::path tmp = launch.private_dir_ / "tmp";
  const fs::path bin = launch.private_dir_ / "bin";
  for (const auto& dir : {home, tmp, bin}) {
    if (!fs::create_directory(dir, error)) {
      return vt::unexpected(fmt::format("{}: {}", dir.string(), error.message()));
    }
  }
  launch.hand_over_log_ = launch.private_dir_ / "handed-over";
  if (!std::ofstream(launch.hand_over_log_)) {
    return vt::unexpected("cannot make the hand-over log");
  }
  const std::string log_word = shell_quoted(launch.hand_over_log_.string());
  for (const auto& [name, text] :
       {std::pair{"xdg-settings", kXdgSettingsStub}, std::pair{"xdg-open", kXdgOpenStub}}) {
    std::ofstream stub(bin / name);
    stub << fmt::format(fmt::runtime(text), log_word);
    if (!stub) {
      return vt::unexpected(fmt::format("cannot write the {} stub", name));
    }
    stub.close();
    fs::permissions(bin / name, fs::perms::owner_all, error);
  }

  const RecordedSettings defaults;
  const RecordedSettings& s = settings != nullptr ? *settings : defaults;
  launch.profile_dir_ =
      s.root_cache_path.empty() ? launch.private_dir_ / "profile" : fs::path(s.root_cache_path);

  auto& argv = launch.argv_;
  argv = {chromium_binary(), "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
          "--disable-quic", "--no-first-run", "--no-default-browser-check",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          // Popups are the host's decision (on_before_popup), as in the framework.
          "--disable-popup-blocking", "--test-type",
          "--user-data-dir=" + launch.profile_dir_.string(),
          fmt::format("--window-size={},{}", kLaunchWindowWidth, kLaunchWindowHeight)};
  // No cache path: as in the framework, the browsing data (HTTP cache, cookies) stays in memory.
  if (s.cache_path.empty()) {
    argv.emplace_back("--incognito");
  }
  add_log_switches(s, argv);
  if (s.log_severity != LOGSEVERITY_DISABLE) {
    launch.output_ = s.log_file;
  }
  launch.headless_ = !has_display();
  if (launch.headless_) {
    argv.emplace_back("--headless");
  }
  argv.emplace_back("--app=data:text/html,");

  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("TMPDIR=") || entry.starts_with("PATH=")) {
      continue;
    }
    launch.env_.emplace_back(entry);
  }
  const char* path = std::getenv("PATH");
  launch.env_.push_back("PATH=" + bin.string() + ":" +
                        (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"));
  launch.env_.push_back("HOME=" + home.string());
  launch.env_.push_back("TMPDIR=" + tmp.string());
  return launch;
}

ChromiumLaunch::ChromiumLaunch(ChromiumLaunch&& other) noexcept
    : private_dir_(std::exchange(other.private_dir_, {})),
      profile_dir_(std::move(other.profile_dir_)),
      hand_over_log_(std::move(other.hand_over_log_)),
      argv_(std::move(other.argv_)),
      env_(std::move(other.env_)),
      output_(std::move(other.output_)),
      headless_(other.headless_) {}

ChromiumLaunch::~ChromiumLaunch() {
  if (!private_dir_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(private_dir_, error);
  }
}

}  // namespace vt::standin
