/*
 * Builds an event envelope from a parsed report and parses the DSN that says where envelopes go.
 * parse_dsn splits the text at '@', a port colon and the first '/' into key, host, port and path,
 * and checks each part. The Dsn's envelope path and auth header are made from those parts.
 * make_envelope builds the event JSON, using exception_of to map a signal, a Windows exception
 * code or neither into one exception with its frames. It then writes a header line, an item header
 * and the payload, each ending in a newline.
 */
#include "reporting/envelope.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

namespace vt::platform {
namespace {

using nlohmann::json;

// True only for a non-empty run of ASCII letters, digits, '-', '_' and '.', so a key or project id
// holds no separator such as ',', '/' or a space.
bool is_token(std::string_view text) {
  if (text.empty())
    return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

// Two FNV-1a 64-bit hashes with different seeds: 32 hex digits, stable for the same text.
std::string event_id_of(std::string_view text) {
  std::uint64_t a = 0xcbf29ce484222325ULL;
  std::uint64_t b = 0x84222325cbf29ce4ULL;
  for (const char c : text) {
    a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  // Each hash is printed as 16 zero-padded hex digits, so the id is always 32 characters even when
  // a hash has leading zeros.
  return fmt::format("{:016x}{:016x}", a, b);
}

std::string iso_time(std::int64_t unix_seconds) {
  const std::chrono::sys_seconds time{std::chrono::seconds(unix_seconds)};
  // The seconds are formatted as UTC with a literal Z appended; for example 0 gives
  // "1970-01-01T00:00:00Z".
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", time);
}

std::string module_name(const std::string& path) {
  // Keeps what follows the last '/' or '\\', so "/usr/lib/libx.so" gives "libx.so"; a path with
  // neither separator is returned whole.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

json exception_of(const Report& report) {
  json exception;
  json mechanism = {{"handled", false}};
  // A signal takes precedence over an exception code when a report has both; with neither, the
  // message becomes the value, or "" when there is none.
  if (report.signal) {
    exception["type"] = report.fault_name;
    // For example, fault_name "SIGSEGV", signal 11 and address 0x10 give "SIGSEGV (signal 11) at
    // address 0x10".
    exception["value"] = report.fault_address
                             ? fmt::format("{} (signal {}) at address {:#x}", report.fault_name,
                                           *report.signal, *report.fault_address)
                             : fmt::format("{} (signal {})", report.fault_name, *report.signal);
    mechanism["type"] = "signalhandler";
    json signal = {{"number", *report.signal}, {"name", report.fault_name}};
    if (report.fault_code)
      signal["code"] = *report.fault_code;
    mechanism["meta"] = {{"signal", signal}};
  } else if (report.exception_code) {
    exception["type"] = report.fault_name;
    // {:#010x} pads to ten characters counting the 0x, so code 0x1234 prints as "0x00001234".
    exception["value"] =
        report.fault_address
            ? fmt::format("{} ({:#010x}) at address {:#x}", report.fault_name,
                          *report.exception_code, *report.fault_address)
            : fmt::format("{} ({:#010x})", report.fault_name, *report.exception_code);
    mechanism["type"] = "UnhandledExceptionFilter";
    mechanism["meta"] = {{"windows_exception", {{"code", *report.exception_code}}}};
  } else {
    exception["type"] = "fatal error";
    exception["value"] = report.message.value_or("");
    mechanism["type"] = "generic";
  }
  exception["mechanism"] = mechanism;
  // The protocol lists frames oldest first.
  json frames = json::array();
  // Iterating in reverse turns the report's order into the protocol's, so the report's first frame
  // becomes the last one listed.
  for (auto it = report.frames.rbegin(); it != report.frames.rend(); ++it) {
    json frame = {{"instruction_addr", fmt::format("{:#x}", it->address)}};
    // A frame without a module carries only its address; with a module, the symbol is the module's
    // file name plus the offset, e.g. "libx.so+0x40".
    if (!it->module.empty()) {
      frame["package"] = it->module;
      frame["symbol"] = fmt::format("{}+{:#x}", module_name(it->module), it->offset);
    }
    frames.push_back(std::move(frame));
  }
  // When there are no frames, the stacktrace key is left out entirely rather than sent empty.
  if (!frames.empty())
    exception["stacktrace"] = {{"frames", frames}};
  return exception;
}

}  // namespace

std::string Dsn::envelope_path() const {
  return fmt::format("{}/api/{}/envelope/", path_prefix, project_id);
}

std::string Dsn::auth_header(std::string_view client) const {
  return fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client,
                     public_key);
}

vt::expected<Dsn, std::string> parse_dsn(std::string_view text) {
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme))
    return vt::unexpected(std::string("the reporting endpoint must be an https:// DSN"));
  Dsn dsn;
  dsn.text = text;
  std::string_view rest = text.substr(scheme.size());
  const auto at = rest.find('@');
  if (at == std::string_view::npos)
    return vt::unexpected(std::string("the reporting endpoint has no key (https://KEY@HOST/ID)"));
  // "public:secret" is the old form; only the public key is sent.
  const std::string_view key = rest.substr(0, std::min(at, rest.find(':')));
  // find(':') gives npos when there is no colon, so min falls back to the '@'; a colon after the
  // '@', such as a port, also leaves the key ending at the '@'.
  if (!is_token(key))
    return vt::unexpected(std::string("the reporting endpoint's key is not a plain token"));
  dsn.public_key = key;
  rest.remove_prefix(at + 1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return vt::unexpected(std::string("the reporting endpoint has no project id"));
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  // The last ':' counts as a port separator only if no ']' follows it: "[::1]" keeps its colons as
  // host, while "[::1]:8443" gives port 8443 and host "[::1]".
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // The whole text must parse and fall within 1..65535, so "", "80x" and "0" are all refused.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), dsn.port);
    if (ec != std::errc() || end != port.data() + port.size() || dsn.port <= 0 || dsn.port > 65535)
      return vt::unexpected(std::string("the reporting endpoint's port is not a port"));
    authority = authority.substr(0, colon);
  }
  if (authority.empty())
    return vt::unexpected(std::string("the reporting endpoint has no host"));
  dsn.host = authority;
  // path always starts with '/', so last_slash is found: "/sub/42" gives prefix "/sub" and id
  // "42", while "/42/" gives an empty id that is_token refuses.
  const auto last_slash = path.rfind('/');
  dsn.project_id = path.substr(last_slash + 1);
  dsn.path_prefix = path.substr(0, last_slash);
  if (!is_token(dsn.project_id))
    return vt::unexpected(std::string("the reporting endpoint has no project id"));
  return dsn;
}

std::string make_envelope(const Report& report, std::string_view report_text, const Dsn& dsn,
                          std::int64_t sent_at_unix) {
  const std::string event_id = event_id_of(report_text);
  json event = {
      {"event_id", event_id},
      {"timestamp", report.time},
      {"platform", "native"},
      {"level", "fatal"},
      {"release", report.release},
      {"tags", {{"process_type", report.process_type}, {"platform", report.platform}}},
      {"contexts", {{"os", {{"name", report.platform == "windows" ? "Windows" : "Linux"}}}}},
      {"exception", {{"values", json::array({exception_of(report)})}}},
  };
  if (!report.build_id.empty())
    event["tags"]["build_id"] = report.build_id;
  if (report.message)
    event["message"] = {{"formatted", *report.message}};
  // With the replace handler, invalid UTF-8 in a report's strings is substituted instead of
  // throwing, so a damaged report still yields an envelope.
  const std::string payload = event.dump(-1, ' ', false, json::error_handler_t::replace);
  const json header = {
      {"event_id", event_id}, {"dsn", dsn.text}, {"sent_at", iso_time(sent_at_unix)}};
  // The item header's length must be the payload's exact byte count, which is why the payload is
  // serialized before this header is built.
  const json item = {
      {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

}  // namespace vt::platform
