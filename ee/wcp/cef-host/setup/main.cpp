// vt_cef_setup: the pieces of the sign-in host's installation that an installer runs once, as an
// administrator or as the system: the event source and the host's own folders.
#include <fmt/format.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "event_source.h"
#include "os/directory_access.h"
#include "os/error_text.h"
#include "os/owned_directory.h"
#include "os/paths.h"
#include "os/process.h"
#include "startup/host_paths.h"

namespace {

namespace fs = std::filesystem;
using vt::cef_host::setup::register_event_source;
using vt::cef_host::setup::unregister_event_source;

// Exit codes. 0 means the command did all its work. 1 means a step failed: no host file, the event
// source, or a folder. 2 means the arguments match no form in USAGE. The tests check these exact
// values.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Printed alone to stdout for --help, and to stderr after the reason for every usage error.
constexpr std::string_view USAGE =
    "usage: vt_cef_setup install [--host <path of vt_cef.exe>]\n"
    "       vt_cef_setup uninstall\n"
    "       vt_cef_setup --help | --version\n"
    "\n"
    "install    registers the host's event source (messages from vt_cef.exe, by default the\n"
    "           one beside this program) and makes the host's folders in ProgramData and the\n"
    "           configuration's \\etc\\vantorine for SYSTEM and the Administrators alone,\n"
    "           taking back any that others could change\n"
    "uninstall  removes the event source; the folders and the logs in them stay\n";

// Writes the bytes exactly as given, with no format parsing and no added newline, so braces or
// percent signs in paths pass through unchanged.
void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Goes through UTF-16 to build a wide path, so a --host path with characters outside the active
// code page keeps them.
fs::path path_of(const std::string& utf8) {
  const std::u16string wide = vt::utf8::to_utf16(utf8);
  return fs::path(std::wstring(wide.begin(), wide.end()));
}

// GetModuleFileNameW returns the buffer's size when the name was cut. A length below the size
// therefore means the whole name fits. Otherwise the buffer doubles (260, 520, 1040, …) and the
// call is repeated.
fs::path own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// Repairs are printed before the outcome, so they are reported even when the folder could not be
// opened. Returns whether the folder now exists under the system directories.
bool make_folder(const vt::os::OwnedPath& folder) {
  std::vector<vt::os::OwnedRepair> repairs;
  auto opened = vt::os::open_owned_directory(vt::os::system_directories(), folder,
                                             vt::os::WhenMissing::create, repairs);
  for (const vt::os::OwnedRepair& repair : repairs) {
    print(stdout,
          fmt::format("{} {}: it was {}\n",
                      repair.kind == vt::os::OwnedRepair::Kind::replaced ? "replaced" : "took back",
                      vt::os::path_text(repair.path), repair.was));
  }
  if (!opened) {
    print(stderr,
          fmt::format("vt_cef_setup: could not make {}: {}\n", vt::os::path_text(folder.full()),
                      vt::os::error_text(opened.error())));
    return false;
  }
  print(stdout, fmt::format("folder {}\n", vt::os::path_text(folder.full())));
  return true;
}

// The event source is registered before any folder is made. A registration failure leaves the
// folders alone. A folder failure returns 1 with the source still registered.
int install(std::optional<fs::path> host) {
  std::error_code error;
  // Without --host, the host is the vt_cef.exe beside this program. The path is made absolute so
  // the registered message file does not depend on the current directory.
  const fs::path message_file = fs::absolute(host.value_or(own_folder() / "vt_cef.exe"), error);
  // A path that cannot be made absolute, is missing, or is not a regular file (a directory, say)
  // stops here before anything is registered.
  if (error || !fs::is_regular_file(message_file, error)) {
    print(stderr, fmt::format("vt_cef_setup: no host at {}\n", vt::os::path_text(message_file)));
    return EXIT_FAILED;
  }
  if (const std::error_code failed =
          register_event_source(vt::cef_host::EVENT_SOURCE, message_file)) {
    print(stderr, fmt::format("vt_cef_setup: could not register the event source: {}\n",
                              vt::os::error_text(failed)));
    return EXIT_FAILED;
  }
  print(stdout, fmt::format("event source \"{}\" with messages from {}\n",
                            vt::cef_host::EVENT_SOURCE, vt::os::path_text(message_file)));
  // The configuration's folder, on the drive the host reads it from: a folder made there without
  // an access list of its own would inherit the root's "Authenticated Users: Modify".
  const vt::os::OwnedPath config_folder{fs::absolute(L"\\", error), L"etc\\vantorine"};
  // The && stops at the first failure. If the cache root fails, the log and configuration folders
  // are not attempted.
  const bool made = make_folder(vt::cef_host::cache_root()) &&
                    make_folder(vt::cef_host::log_folder()) && make_folder(config_folder);
  return made ? EXIT_OK : EXIT_FAILED;
}

// Only the event source is removed. The folders made by install are left in place.
int uninstall() {
  if (const std::error_code failed = unregister_event_source(vt::cef_host::EVENT_SOURCE)) {
    print(stderr, fmt::format("vt_cef_setup: could not remove the event source: {}\n",
                              vt::os::error_text(failed)));
    return EXIT_FAILED;
  }
  print(stdout, fmt::format("event source \"{}\" removed\n", vt::cef_host::EVENT_SOURCE));
  return EXIT_OK;
}

int usage_error(std::string_view why) {
  print(stderr, fmt::format("vt_cef_setup: {}\n{}", why, USAGE));
  return EXIT_USAGE;
}

}  // namespace

// arguments[0] is the program itself, so a command needs at least two entries. Every command
// except install must stand alone, so "--help x" is a usage error.
int main() {
  const std::vector<std::string> arguments = vt::os::process_arguments();
  if (arguments.size() < 2)
    return usage_error("a command is needed");
  const std::string& command = arguments[1];
  if (command == "--help" && arguments.size() == 2) {
    print(stdout, USAGE);
    return EXIT_OK;
  }
  if (command == "--version" && arguments.size() == 2) {
    print(stdout, fmt::format("vt_cef_setup {}\n", vt::cef_host::PRODUCT_VERSION));
    return EXIT_OK;
  }
  if (command == "uninstall" && arguments.size() == 2)
    return uninstall();
  if (command == "install") {
    if (arguments.size() == 2)
      return install(std::nullopt);
    // Only the exact form "install --host <path>" is accepted. Any other third argument falls
    // through to the usage error.
    if (arguments.size() == 4 && arguments[2] == "--host")
      return install(path_of(arguments[3]));
  }
  return usage_error("unknown arguments");
}
