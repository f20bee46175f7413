/*
 * Tests for reading the configuration file. A table of file texts is written to a fresh directory
 * one case at a time, and each case checks either the socket_default endpoint resolved for Windows
 * or the DEFAULTS marker when load_config refuses the file. Further tests cover the positional
 * array form and the shipped example matching default_config(). Others cover the size and
 * file-type checks made before reading, the error texts and the per-system resolution order. The
 * rest cover the built-in endpoints, the once-only loading of current_config() under VT_ROOT, and
 * is_local_endpoint.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <thread>
#include <vector>

#include "os/tests/temp_tree.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;
using vt::os::testing::TempTree;
using vt::os::testing::write_file;

// This is a marker, not an endpoint: it stands in the endpoint column when load_config fails, so
// one string comparison covers both outcomes. No usable case expects this text.
constexpr std::string_view DEFAULTS = "defaults";

// A complete file around one socket_default value.
std::string with_default(std::string_view socket_default) {
  // debug and socket_ctrl are held fixed so that only socket_default varies. The argument is
  // pasted in as raw JSON, so with_default("null") gives "socket_default": null.
  return R"({"debug": false, "socket_default": )" + std::string(socket_default) +
         R"(, "socket_ctrl": {"fallback": ""}})";
}

std::string nested(std::size_t depth) {
  // depth opening brackets and then as many closing ones, so nested(3) is "[[[]]]", a valid array
  // nested three levels deep.
  return std::string(depth, '[') + std::string(depth, ']');
}

// name is also the generated test name, through the lambda that ends the instantiation. gtest
// accepts only letters, digits and underscores there.
struct ConfigCase {
  std::string name;
  std::string text;
  std::string endpoint;  // socket_default resolved for Windows, or DEFAULTS for an unusable file
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failure
// output, instead of the struct's raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << c.name;
}

// Each parameter gets its own TempTree, so every case writes config.json into a fresh directory.
class ConfigFile : public ::testing::TestWithParam<ConfigCase> {
 protected:
  TempTree tree_;
};

TEST_P(ConfigFile, EndpointOrDefaults) {
  const fs::path path = tree_.path() / "config.json";
  write_file(path, GetParam().text);
  const auto config = load_config(path);
  // The endpoint is always resolved for "windows", whatever the build system, so the expected
  // strings hold on every platform.
  const std::string endpoint =
      config ? config->socket_default.resolve_for_os("windows") : std::string(DEFAULTS);
  // On a mismatch this shows the load error, which tells a wrong endpoint apart from an unexpected
  // refusal.
  EXPECT_EQ(endpoint, GetParam().endpoint)
      << (config ? std::string("loaded") : config.error().message());
}

// PIPE is the decoded endpoint, and PIPE_JSON is the same text as a JSON string literal with every
// backslash doubled.
const std::string PIPE = R"(\\.\pipe\custom)";
const std::string PIPE_JSON = R"("\\\\.\\pipe\\custom")";

// Cases up to "missing_socket_ctrl" must load, and the rest must fall back to DEFAULTS. Together
// they fix these rules: on Windows the order is windows, then linux, then fallback; fallback must
// be present and a string; debug must be a boolean; text values must be strings or null. Known
// keys may not repeat, but unknown ones may. A BOM, comments and trailing bytes are refused.
// Positional arrays need exactly three or five slots. The two unknown-key nesting cases differ by
// one bracket level, which pins MAX_CONFIG_DEPTH exactly.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigFile,
    ::testing::Values(
        ConfigCase{"only_fallback", with_default(R"({"fallback": )" + PIPE_JSON + "}"), PIPE},
        ConfigCase{"linux_is_second_choice_on_windows",
                   with_default(R"({"linux": "/run/l.sock", "fallback": "fb"})"), "/run/l.sock"},
        ConfigCase{"windows_wins",
                   with_default(R"({"windows": "w", "linux": "l", "fallback": "f"})"), "w"},
        ConfigCase{"windows_null_gives_fallback",
                   with_default(R"({"windows": null, "fallback": "fb"})"), "fb"},
        ConfigCase{"darwin_and_android_unused",
                   with_default(R"({"darwin": "d", "android": "a", "fallback": "fb"})"), "fb"},
        ConfigCase{"empty_fallback_resolves_empty", with_default(R"({"fallback": ""})"), ""},
        ConfigCase{
            "keys_in_any_order",
            R"({"socket_ctrl": {"fallback": ""}, "socket_default": {"fallback": "x"}, "debug": true})",
            "x"},
        ConfigCase{
            "escapes_decoded_in_keys_and_values",
            R"({"debu\u0067": false, "socket_default": {"fallback": "a\u00e9\n\"b"}, "socket_ctrl": {"fallback": ""}})",
            "a\xC3\xA9\n\"b"},
        ConfigCase{
            "unknown_keys_ignored_at_both_levels",
            R"({"extra": {"a": [1, {"b": null}]}, "debug": false, "socket_default": {"fallback": "x", "other": 5}, "socket_ctrl": {"fallback": ""}, "more": "x"})",
            "x"},
        ConfigCase{
            "unknown_key_repeated_is_fine",
            R"({"x": 1, "x": 2, "debug": false, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            "x"},
        ConfigCase{"surrounding_whitespace",
                   " \t\r\n" + with_default(R"({"fallback": "x"})") + " \t\r\n", "x"},
        ConfigCase{"positional_config_and_strings",
                   R"([false, [null, null, "l", null, "fb"], ["w", null, null, null, ""]])", "l"},
        ConfigCase{"positional_string_inside_object",
                   with_default(R"(["w", null, null, null, "f"])"), "w"},
        ConfigCase{
            "nesting_at_the_limit_in_unknown_key",
            R"({"x": )" + nested(MAX_CONFIG_DEPTH - 1) +
                R"(, "debug": false, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            "x"},
        // Unusable files: the defaults apply as a whole.
        ConfigCase{"missing_socket_ctrl",
                   R"({"debug": false, "socket_default": {"fallback": "x"}})",
                   std::string(DEFAULTS)},
        ConfigCase{"missing_debug",
                   R"({"socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
                   std::string(DEFAULTS)},
        ConfigCase{"missing_fallback", with_default(R"({"windows": "w"})"), std::string(DEFAULTS)},
        ConfigCase{"fallback_null", with_default(R"({"windows": "w", "fallback": null})"),
                   std::string(DEFAULTS)},
        ConfigCase{
            "debug_as_string",
            R"({"debug": "true", "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            std::string(DEFAULTS)},
        ConfigCase{
            "debug_null",
            R"({"debug": null, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            std::string(DEFAULTS)},
        ConfigCase{
            "debug_as_number",
            R"({"debug": 0, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            std::string(DEFAULTS)},
        ConfigCase{"text_as_number", with_default(R"({"windows": 5, "fallback": "f"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"text_as_object", with_default(R"({"windows": {}, "fallback": "f"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"platform_string_as_string", with_default(R"("x")"), std::string(DEFAULTS)},
        ConfigCase{"platform_string_null", with_default("null"), std::string(DEFAULTS)},
        ConfigCase{
            "repeated_top_level_key",
            R"({"debug": false, "debug": false, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            std::string(DEFAULTS)},
        ConfigCase{"repeated_inner_key", with_default(R"({"fallback": "a", "fallback": "b"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"repeated_key_with_null",
                   with_default(R"({"windows": null, "windows": "w", "fallback": "f"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"second_value_after_object", with_default(R"({"fallback": "x"})") + " {}",
                   std::string(DEFAULTS)},
        ConfigCase{"character_after_object", with_default(R"({"fallback": "x"})") + "x",
                   std::string(DEFAULTS)},
        ConfigCase{"nul_after_object", with_default(R"({"fallback": "x"})") + std::string(1, '\0'),
                   std::string(DEFAULTS)},
        ConfigCase{"byte_order_mark", "\xEF\xBB\xBF" + with_default(R"({"fallback": "x"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"comment", "// c\n" + with_default(R"({"fallback": "x"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"invalid_utf8_in_string", with_default("{\"fallback\": \"\xC3\x28\"}"),
                   std::string(DEFAULTS)},
        ConfigCase{"lone_surrogate_escape", with_default(R"({"fallback": "\ud800"})"),
                   std::string(DEFAULTS)},
        ConfigCase{"positional_too_short", R"([false, [null, null, null, null, "f"]])",
                   std::string(DEFAULTS)},
        ConfigCase{"positional_too_long",
                   R"([false, [null, null, null, null, "f"], [null, null, null, null, ""], 1])",
                   std::string(DEFAULTS)},
        ConfigCase{"positional_string_too_long",
                   with_default(R"([null, null, null, null, "f", "g"])"), std::string(DEFAULTS)},
        ConfigCase{"positional_fallback_null", with_default(R"([null, null, null, null, null])"),
                   std::string(DEFAULTS)},
        ConfigCase{"top_level_string", R"("x")", std::string(DEFAULTS)},
        ConfigCase{"top_level_null", "null", std::string(DEFAULTS)},
        ConfigCase{"empty_object", "{}", std::string(DEFAULTS)},
        ConfigCase{"empty_file", "", std::string(DEFAULTS)},
        ConfigCase{"whitespace_only", " \n", std::string(DEFAULTS)},
        ConfigCase{"truncated", R"({"debug": false, "socket_default": {"fall)",
                   std::string(DEFAULTS)},
        ConfigCase{"binary_garbage", std::string("\x00\xff\x13{[\"\x80", 7), std::string(DEFAULTS)},
        ConfigCase{
            "nesting_past_the_limit_in_unknown_key",
            R"({"x": )" + nested(MAX_CONFIG_DEPTH) +
                R"(, "debug": false, "socket_default": {"fallback": "x"}, "socket_ctrl": {"fallback": ""}})",
            std::string(DEFAULTS)},
        ConfigCase{"deep_nesting_at_top", nested(100000), std::string(DEFAULTS)},
        ConfigCase{"unclosed_deep_nesting", std::string(100000, '['), std::string(DEFAULTS)}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(ConfigFileRead, PositionalRecordFillsEveryField) {
  // The positional record is debug, socket_default, socket_ctrl. A platform string is windows,
  // darwin, linux, android, fallback, the same order as the PlatformString initializer below.
  const auto config =
      parse_config(R"([true, ["w", "d", "l", "a", "f"], [null, null, null, null, "c"]])");
  ASSERT_TRUE(config.has_value()) << config.error().message();
  // expected starts from a default-constructed Config, so every null slot in socket_ctrl must load
  // as that default for the comparison to pass.
  Config expected;
  expected.debug = true;
  expected.socket_default = PlatformString{"w", "d", "l", "a", "f"};
  expected.socket_ctrl.fallback = "c";
  EXPECT_EQ(*config, expected);
}

// What the package ships as the example is what the program uses when there is no file.
TEST(ConfigFileRead, ShippedExampleHoldsTheBuiltInValues) {
  const auto config = load_config(VT_CONFIG_EXAMPLE);
  ASSERT_TRUE(config.has_value()) << config.error().message();
  // The whole Config is compared, so a change to any field in either the example file or
  // default_config() fails here.
  EXPECT_EQ(*config, default_config());
}

TEST(ConfigFileRead, MissingDirectoryAndHugeFilesAreUnreadable) {
  TempTree tree;
  // A missing file and a directory both report Unreadable rather than Syntax, so the kind tells
  // access failures from bad content.
  EXPECT_EQ(load_config(tree.path() / "absent.json").error().kind, ConfigError::Kind::Unreadable);
  EXPECT_EQ(load_config(tree.path()).error().kind, ConfigError::Kind::Unreadable);

  // Valid JSON, but padded past the size any configuration file has.
  const std::string huge =
      std::string(MAX_CONFIG_BYTES, ' ') + with_default(R"({"fallback": "x"})");
  // The file is MAX_CONFIG_BYTES of spaces plus the JSON, so it exceeds the cap by the JSON's
  // length. parse_config accepts the same text, so the cap applies to reading a file, not to
  // parsing.
  write_file(tree.path() / "huge.json", huge);
  EXPECT_EQ(load_config(tree.path() / "huge.json").error().kind, ConfigError::Kind::Unreadable);
  EXPECT_TRUE(parse_config(huge).has_value());
}

#ifndef _WIN32
// What stands at the configuration's name decides nothing by blocking: only a regular file of a
// configuration's size is read, wherever the administrator's link points.
TEST(ConfigFileRead, OnlyARegularFileIsRead) {
  TempTree tree;
  const fs::path good = tree.path() / "good.json";
  write_file(good, with_default(R"({"linux": "/run/linked.sock", "fallback": ""})"));
  // This FIFO has no writer. A blocking open for reading would wait forever, so this case hangs
  // instead of failing if the file-type check came after such an open.
  ASSERT_EQ(::mkfifo((tree.path() / "fifo.json").c_str(), 0600), 0);
  // /dev/zero never ends; refusing it by type means no read loop has to reach the size cap.
  fs::create_symlink("/dev/zero", tree.path() / "zero.json");
  // This is a link to a link's target that is a FIFO; the type check applies to what the link
  // finally names.
  fs::create_symlink(tree.path() / "fifo.json", tree.path() / "to-fifo.json");
  fs::create_symlink(good, tree.path() / "linked.json");
  write_file(tree.path() / "sparse.json", "");
  // The size becomes 2^32 bytes with no data stored, so the "file too large" refusal has to come
  // from the reported size, not from bytes read.
  fs::resize_file(tree.path() / "sparse.json", std::uintmax_t{1} << 32);
  struct Case {
    std::string name;
    // The struct pairs a file name with the expected reason text that follows the path in the
    // error message.
    std::string why;  // empty: read
  };
  const Case cases[] = {
      {"fifo.json", "not a regular file"},
      {"to-fifo.json", "not a regular file"},
      {"zero.json", "not a regular file"},
      {"sparse.json", "file too large"},
      {"linked.json", ""},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure inside the loop with the file name.
    SCOPED_TRACE(c.name);
    const fs::path path = tree.path() / c.name;
    const auto config = load_config(path);
    if (c.why.empty()) {
      ASSERT_TRUE(config.has_value()) << config.error().message();
      // The link is followed, and resolve() picks the linux entry on the Linux build.
      EXPECT_EQ(config->socket_default.resolve(), "/run/linked.sock");
      continue;
    }
    ASSERT_FALSE(config.has_value());
    // The message carries the path as given, which for a link is the link's own name, not its
    // target.
    EXPECT_EQ(config.error().message(),
              "configuration file unreadable: " + path.string() + ": " + c.why);
  }
}
#endif

TEST(ConfigFileRead, ErrorsHaveADisplayText) {
  // A byte-order mark is refused under the UTF-8 kind even though the rest, "{}", is valid JSON.
  EXPECT_EQ(parse_config("\xEF\xBB\xBF{}").error().message(),
            "configuration file is not UTF-8: byte-order mark");
  EXPECT_EQ(parse_config(with_default(R"({"fallback": "a", "fallback": "b"})")).error().message(),
            "configuration file has the wrong shape: duplicate key \"fallback\"");
  // An unclosed brace is classed as Syntax, not as a wrong shape.
  EXPECT_EQ(parse_config("{").error().kind, ConfigError::Kind::Syntax);
}

TEST(PlatformStringResolve, PerSystemOrder) {
  const PlatformString all{"w", "d", "l", "a", "f"};
  const PlatformString only_fallback{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "f"};
  const PlatformString linux_only{std::nullopt, std::nullopt, "l", std::nullopt, "f"};
  // Each system takes its own entry first. Only Windows borrows linux before fallback: darwin with
  // linux_only gives "f", and an unknown name such as "plan9" gets fallback.
  EXPECT_EQ(all.resolve_for_os("windows"), "w");
  EXPECT_EQ(linux_only.resolve_for_os("windows"), "l");
  EXPECT_EQ(only_fallback.resolve_for_os("windows"), "f");
  EXPECT_EQ(all.resolve_for_os("linux"), "l");
  EXPECT_EQ(only_fallback.resolve_for_os("linux"), "f");
  EXPECT_EQ(all.resolve_for_os("darwin"), "d");
  EXPECT_EQ(linux_only.resolve_for_os("darwin"), "f");
  EXPECT_EQ(all.resolve_for_os("android"), "a");
  EXPECT_EQ(all.resolve_for_os("plan9"), "f");
#ifdef _WIN32
  EXPECT_EQ(all.resolve(), "w");
#else
  EXPECT_EQ(all.resolve(), "l");  // this build runs on Linux
#endif
}

TEST(DefaultConfig, DaemonEndpoints) {
  const Config config = default_config();
  // These are the values used when no file applies. android is absent and the fallbacks are empty.
  EXPECT_FALSE(config.debug);
  EXPECT_EQ(config.socket_default.resolve_for_os("windows"), R"(\\.\pipe\vantorine\sysd)");
  EXPECT_EQ(config.socket_default.resolve_for_os("linux"), "/var/run/vantorine/sys.sock");
  EXPECT_EQ(config.socket_default.resolve_for_os("darwin"), "/var/run/vantorine-sysd.sock");
  EXPECT_FALSE(config.socket_default.android.has_value());
  EXPECT_EQ(config.socket_default.fallback, "");
  EXPECT_EQ(config.socket_ctrl.resolve_for_os("windows"), R"(\\.\pipe\vantorine\sysd-ctrl)");
  EXPECT_EQ(config.socket_ctrl.resolve_for_os("linux"), "/var/run/vantorine/sys-ctrl.sock");
  EXPECT_EQ(config.socket_ctrl.resolve_for_os("darwin"), "/var/run/vantorine-sysd-ctrl.sock");
  EXPECT_EQ(config.socket_ctrl.fallback, "");
}

#ifndef _WIN32
// Each test case runs in its own process, so these see the first current_config() call.
// VT_ROOT exists only in the Linux build.
TEST(CurrentConfig, LoadsOnceFromTheRootedPathAndIgnoresLaterChanges) {
  TempTree tree;
  const fs::path path = tree.path() / "etc" / "vantorine" / "config.json";
  fs::create_directories(path.parent_path());
  write_file(path, with_default(R"({"linux": "/first.sock", "fallback": ""})"));
  // VT_ROOT must be set before the first current_config() call, because the path is fixed by that
  // first load.
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);

  std::vector<std::thread> callers;
  std::vector<std::string> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of seen, so no locking is needed. The joins below
    // finish before any slot is read.
    callers.emplace_back([&seen, i] { seen[i] = current_config().socket_default.resolve(); });
  }
  for (auto& caller : callers)
    caller.join();
  for (const auto& endpoint : seen)
    EXPECT_EQ(endpoint, "/first.sock");

  // The file changes after the first load, yet the endpoint stays the same: the loaded value is
  // kept for the life of the process.
  write_file(path, with_default(R"({"linux": "/second.sock", "fallback": ""})"));
  EXPECT_EQ(current_config().socket_default.resolve(), "/first.sock");
  ::unsetenv("VT_ROOT");
}

TEST(CurrentConfig, UnusableFileGivesTheDefaults) {
  TempTree tree;
  const fs::path path = tree.path() / "etc" / "vantorine" / "config.json";
  fs::create_directories(path.parent_path());
  // The file exists but is not valid JSON.
  write_file(path, "{not json");
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);
  EXPECT_EQ(current_config(), default_config());
  // A parse failure falls back to the defaults with no set-aside reason, unlike a parsed file
  // whose endpoint is refused.
  EXPECT_FALSE(current_config_source().set_aside_because);  // silently
  ::unsetenv("VT_ROOT");
}

// A FIFO where the file belongs, its writer present and silent: the start goes on with the
// defaults and says why.
TEST(CurrentConfig, FifoGivesTheDefaultsSayingWhy) {
  TempTree tree;
  const fs::path path = tree.path() / "etc" / "vantorine" / "config.json";
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The read end is opened first and without blocking. A non-blocking open for writing on a FIFO
  // with no reader fails, so the writer needs it.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // With a writer holding the FIFO open, a blocking reader would open at once and then wait on a
  // read that never gets data.
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);
  const ConfigSource source = current_config_source();
  EXPECT_EQ(source.config, default_config());
  // The origin nests the load error inside "the defaults (path: …)", so the path appears twice.
  EXPECT_EQ(source.origin, "the defaults (" + path.string() + ": configuration file unreadable: " +
                               path.string() + ": not a regular file)");
  ::unsetenv("VT_ROOT");
  ::close(writer);
  ::close(reader);
}

TEST(CurrentConfig, EndpointElsewhereSetsTheFileAsideWithTheReason) {
  TempTree tree;
  const fs::path path = tree.path() / "etc" / "vantorine" / "config.json";
  fs::create_directories(path.parent_path());
  // "run/sys.sock" is relative. It parses, but is_local_endpoint refuses it, so the whole file is
  // set aside.
  write_file(path, with_default(R"({"linux": "run/sys.sock", "fallback": ""})"));
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);
  const ConfigSource source = current_config_source();
  EXPECT_EQ(source.config, default_config());
  EXPECT_EQ(source.set_aside_because, "the daemon endpoint run/sys.sock is not on this machine");
  ::unsetenv("VT_ROOT");
}
#endif

// On Windows only a "\\.\pipe\" name with something after it counts, matched without regard to
// case; other hosts, "\\?\" and POSIX paths are refused. Elsewhere only absolute paths count, so
// relative and "@" names are refused. Empty is local on both.
TEST(LocalEndpoint, OnlyThisMachinesPipesOrSockets) {
  struct Case {
    std::string_view endpoint;
    bool local;
  };
#ifdef _WIN32
  const Case cases[] = {
      {R"(\\.\pipe\vantorine\sysd)", true},
      {R"(\\.\PIPE\x)", true},
      {R"(\\attacker\pipe\x)", false},  // another machine: SMB authentication as the host
      {R"(\\?\pipe\x)", false},
      {R"(\\.\pipe\)", false},
      {"/var/run/vantorine/sys.sock", false},
      {"", true},  // names nothing; the connection fails
  };
#else
  const Case cases[] = {
      {"/var/run/vantorine/sys.sock", true},
      {"run/sys.sock", false},
      {"@abstract", false},
      {"", true},
  };
#endif
  for (const Case& c : cases)
    EXPECT_EQ(is_local_endpoint(c.endpoint), c.local) << c.endpoint;
}

}  // namespace
}  // namespace vt::platform
