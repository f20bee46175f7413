// The product's shared configuration file: where the system daemon listens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace vt::platform {

// One text with per-system variants and a required fallback.
struct PlatformString {
  std::optional<std::string> windows;
  std::optional<std::string> darwin;
  std::optional<std::string> linux;
  std::optional<std::string> android;
  std::string fallback;

  // The value for the running system: resolve_for_os("windows") on Windows, "linux" elsewhere.
  std::string resolve() const;
  // "windows": windows, else linux, else fallback. "linux": linux, else fallback. "darwin" and
  // "android": their own text, else fallback. Any other name: fallback.
  std::string resolve_for_os(std::string_view os) const;

  friend bool operator==(const PlatformString&, const PlatformString&) = default;
};

struct Config {
  bool debug = false;
  PlatformString socket_default;
  PlatformString socket_ctrl;

  friend bool operator==(const Config&, const Config&) = default;
};

struct ConfigError {
  enum class Kind : std::uint8_t {
    Unreadable,  // missing, not a regular file, a read error, or larger than MAX_CONFIG_BYTES
    NotUtf8,     // the text is not UTF-8 (a byte-order mark counts as not allowed here)
    Syntax,      // not one JSON value followed only by whitespace
    Schema,      // a missing or repeated key, a value of the wrong type, a wrong array length
  };
  Kind kind = Kind::Syntax;
  std::string detail;

  std::string message() const;
};

inline constexpr std::string_view CONFIG_PATH = "/etc/vantorine/config.json";

// The file is a few hundred bytes; anything past this is not a configuration file and is not
// read further (a runaway file would otherwise be read without end).
inline constexpr std::size_t MAX_CONFIG_BYTES = 1024 * 1024;

// Objects and arrays nested deeper than this make the text unusable.
inline constexpr std::size_t MAX_CONFIG_DEPTH = 128;

// Judges one configuration text: exactly one JSON value (an object with keys in any order or an
// array in field order) and nothing but whitespace after it; no byte-order mark.
vt::expected<Config, ConfigError> parse_config(std::string_view text);

// Reads and judges one file.
vt::expected<Config, ConfigError> load_config(const std::filesystem::path& path);

// The built-in values that replace an unusable file as a whole.
Config default_config();

// Whether `endpoint` names a daemon on this machine: a pipe of the local machine
// ("\\.\pipe\<name>", any letter case) on Windows, an absolute socket path elsewhere. The empty
// text passes: it names no daemon at all, and the connection to it fails.
bool is_local_endpoint(std::string_view endpoint);

// Why a usable configuration file was set aside for the defaults: on Windows a file or folder
// above it that someone other than the administrators could have written, or (everywhere) a
// daemon endpoint that is not local. Either is worth a warning, unlike a file that is missing or
// unusable, which gives the defaults silently.
std::optional<std::string> set_aside_because(const Config& config,
                                             const std::filesystem::path& path);

struct ConfigSource {
  Config config;
  // Set when the file was set aside (see set_aside_because).
  std::optional<std::string> set_aside_because;
  // Where `config` came from, for the start-up line: "the configuration file <path>", or "the
  // defaults (<why the file was not used>)".
  std::string origin;
};

// The process-wide configuration: the file at rooted_path(CONFIG_PATH), or the defaults when it
// is unusable or set aside. Loaded once by the first caller while others wait; never re-read.
// Each call returns a copy. Any thread.
ConfigSource current_config_source();
Config current_config();

}  // namespace vt::platform
