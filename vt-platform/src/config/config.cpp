#include "config/config.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "os/error_text.h"
#include "os/paths.h"

namespace vt::platform {
namespace {

vt::expected<std::string, ConfigError> read_file(const std::filesystem::path& path) {
  const auto unreadable = [&](std::string_view why) {
    return vt::unexpected(ConfigError{ConfigError::Kind::Unreadable,
                                      fmt::format("{}: {}", vt::os::path_text(path), why)});
  };
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error)
    return unreadable(vt::os::error_text(error));
  if (!std::filesystem::is_regular_file(status))
    return unreadable("not a regular file");

  std::ifstream file(path, std::ios::binary);
  if (!file)
    return unreadable(std::strerror(errno));
  std::string text;
  char buffer[16 * 1024];
  while (file) {
    file.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > MAX_CONFIG_BYTES)
      return unreadable("file too large");
  }
  if (file.bad())
    return unreadable("read error");
  return text;
}

}  // namespace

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

Config current_config() {
  static std::once_flag once;
  static Config cached;
  std::call_once(once, [] {
    auto loaded = load_config(vt::os::rooted_path(CONFIG_PATH));
    cached = loaded ? *std::move(loaded) : default_config();
  });
  return cached;
}

}  // namespace vt::platform
