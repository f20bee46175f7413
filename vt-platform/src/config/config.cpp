/*
 * Loads the product's configuration file and decides what the process runs with.
 * current_config_source calls load_config once; load_config reads the file through read_file and
 * judges the text with parse_config. A failure gives default_config, with an origin that tells a
 * missing file from an unusable one. A parsed file still goes through set_aside_because, which can
 * swap in the defaults as a whole. The result lives in one static ConfigSource filled under a once
 * flag, so every later call copies the same value.
 */
#include "config/config.h"

#include <fmt/format.h>

#include <mutex>

#include "os/path_trust.h"
#include "os/paths.h"
#include "os/regular_file.h"

namespace vt::platform {
namespace {

// A read failure of any cause becomes Kind::Unreadable, with a detail made of the path followed by
// the reader's error text.
vt::expected<std::string, ConfigError> read_file(const std::filesystem::path& path) {
  // The administrator may point the path elsewhere, so a link is followed; what it leads to
  // must still be a regular file of a configuration's size.
  auto text = vt::os::read_regular_file(path, MAX_CONFIG_BYTES, vt::os::LinkRule::follow);
  if (!text) {
    return vt::unexpected(
        ConfigError{ConfigError::Kind::Unreadable,
                    fmt::format("{}: {}", vt::os::path_text(path), text.error().text())});
  }
  return std::move(*text);
}

}  // namespace

// The kind picks a fixed phrase, and a non-empty detail follows after a colon: Kind::Syntax with
// detail "NUL byte in the text" gives "configuration file is not valid JSON: NUL byte in the
// text".
std::string ConfigError::message() const {
  std::string_view what;
  switch (kind) {
    case Kind::Unreadable:
      what = "configuration file unreadable";
      break;
    case Kind::NotUtf8:
      what = "configuration file is not UTF-8";
      break;
    case Kind::Syntax:
      what = "configuration file is not valid JSON";
      break;
    case Kind::Schema:
      what = "configuration file has the wrong shape";
      break;
  }
  if (detail.empty())
    return std::string(what);
  return fmt::format("{}: {}", what, detail);
}

std::string PlatformString::resolve() const {
#if defined(_WIN32)
  return resolve_for_os("windows");
#else
  return resolve_for_os("linux");
#endif
}

// Only "windows" has a second step: {linux "/a", fallback "/b"} with no windows text resolves to
// "/a" for "windows" and to "/b" for "darwin".
std::string PlatformString::resolve_for_os(std::string_view os) const {
  if (os == "windows")
    return windows.value_or(linux.value_or(fallback));
  if (os == "linux")
    return linux.value_or(fallback);
  if (os == "darwin")
    return darwin.value_or(fallback);
  if (os == "android")
    return android.value_or(fallback);
  return fallback;
}

vt::expected<Config, ConfigError> load_config(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text)
    return vt::unexpected(std::move(text).error());
  return parse_config(*text);
}

Config default_config() {
  Config config;
  config.debug = false;
  config.socket_default.windows = R"(\\.\pipe\vantorine\sysd)";
  config.socket_default.darwin = "/var/run/vantorine-sysd.sock";
  config.socket_default.linux = "/var/run/vantorine/sys.sock";
  config.socket_ctrl.windows = R"(\\.\pipe\vantorine\sysd-ctrl)";
  config.socket_ctrl.darwin = "/var/run/vantorine-sysd-ctrl.sock";
  config.socket_ctrl.linux = "/var/run/vantorine/sys-ctrl.sock";
  return config;
}

bool is_local_endpoint(std::string_view endpoint) {
  if (endpoint.empty())
    return true;
#if defined(_WIN32)
  constexpr std::string_view LOCAL_PIPE = R"(\\.\pipe\)";
  // The prefix alone names no pipe, so at least one character must follow it.
  if (endpoint.size() <= LOCAL_PIPE.size())
    return false;
  // Only the endpoint's ASCII capitals are lowered, since LOCAL_PIPE is already lower case:
  // "\\.\PIPE\x" passes, while "\\?\pipe\x" fails at its third character.
  for (std::size_t i = 0; i < LOCAL_PIPE.size(); ++i) {
    const char c = endpoint[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != LOCAL_PIPE[i])
      return false;
  }
  return true;
#else
  return endpoint.starts_with('/');
#endif
}

std::optional<std::string> set_aside_because(const Config& config,
                                             const std::filesystem::path& path) {
  // The path check runs first, so its reason is the one reported when both checks would apply.
  if (auto reason = vt::os::untrusted_path_because(path))
    return *reason;
  // The default endpoint is judged as resolved for the running system, which is the value a
  // connection would use.
  if (const std::string endpoint = config.socket_default.resolve(); !is_local_endpoint(endpoint))
    return fmt::format("the daemon endpoint {} is not on this machine", endpoint);
  return std::nullopt;
}

ConfigSource current_config_source() {
  static std::once_flag once;
  static ConfigSource cached;
  std::call_once(once, [] {
    const std::filesystem::path path = vt::os::rooted_path(CONFIG_PATH);
    const std::string path_text = vt::os::path_text(path);
    auto loaded = load_config(path);
    if (!loaded) {
      cached.config = default_config();
      std::error_code ignored;
      // The error-code overload of exists answers false when it cannot tell, so in that case the
      // origin says there is no file.
      cached.origin =
          std::filesystem::exists(path, ignored)
              ? fmt::format("the defaults ({}: {})", path_text, loaded.error().message())
              : fmt::format("the defaults (no file at {})", path_text);
      return;
    }
    cached.set_aside_because = set_aside_because(*loaded, path);
    // A set-aside file contributes nothing: all of its values give way to the defaults.
    cached.config = cached.set_aside_because ? default_config() : *std::move(loaded);
    cached.origin = cached.set_aside_because ? fmt::format("the defaults ({} set aside: {})",
                                                           path_text, *cached.set_aside_because)
                                             : "the configuration file " + path_text;
  });
  // Every call after the first returns a copy of the value cached above.
  return cached;
}

Config current_config() {
  return current_config_source().config;
}

}  // namespace vt::platform
