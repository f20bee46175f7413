/*
 * Carries out the lists in policy.h. Command names are turned into the framework's ids once per
 * list, in function-local statics that every later call shares; the allow checks and log naming
 * then compare ids. Key events are matched against the refused shortcuts on exact modifiers. URLs
 * are judged, and cut down for logs, by a small scheme parser of its own; the URL parser is used
 * only to take an http(s) origin. Every refusal ends in log_refusal's single Info line.
 */
#include "lockdown/policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "include/cef_id_mappers.h"

#include "log/log.h"
#include "url/url.h"

namespace vt::cef_host::lockdown {
namespace {

// A command's framework id, kept with its name so that a log line can name the id it matched.
struct NamedCommand {
  std::string_view name;
  int id;
};

// Command ids differ between framework versions; the names do not, so they are looked up once.
template <std::size_t N>
std::vector<NamedCommand> resolve(const std::string_view (&names)[N]) {
  std::vector<NamedCommand> resolved;
  for (const std::string_view name : names) {
    const std::string text(name);
    // A name the framework does not know gives a negative id and is dropped, so a list can hold
    // names a given framework lacks without failing.
    if (const int id = cef_id_for_command_id_name(text.c_str()); id >= 0)
      resolved.push_back({name, id});
  }
  return resolved;
}

const std::vector<NamedCommand>& allowed_commands() {
  // A function-local static: resolved on the first call, and C++ makes that first initialisation
  // thread-safe.
  static const auto commands = resolve(ALLOWED_COMMANDS);
  return commands;
}

const std::vector<NamedCommand>& allowed_menu_commands() {
  static const auto commands = resolve(ALLOWED_MENU_COMMANDS);
  return commands;
}

bool contains_id(const std::vector<NamedCommand>& commands, int id) {
  return std::ranges::any_of(commands, [id](const NamedCommand& c) { return c.id == id; });
}

// Only these three flags decide a shortcut. Lock-key and other flags in an event's modifiers are
// masked away before comparing.
constexpr uint32_t MODIFIERS = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN | EVENTFLAG_ALT_DOWN;

// The scheme without its colon, lower-cased; empty when `url` has none.
std::string scheme_name(std::string_view url) {
  const auto colon = url.find(':');
  // A URL without a colon, or one starting with a colon, has no scheme: "https" and ":x" both give
  // empty.
  if (colon == std::string_view::npos || colon == 0)
    return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // A letter must come first, then letters, digits, '+', '-' or '.'. Any other character, such
    // as the space in "no scheme here: really", means there is no scheme at all.
    const bool valid = std::isalpha(c) != 0 ||
                       (i > 0 && (std::isdigit(c) != 0 || c == '+' || c == '-' || c == '.'));
    if (!valid)
      return {};
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

// about:blank and about:srcdoc, with or without a query or fragment.
bool is_inline_document(std::string_view url) {
  for (const std::string_view page :
       {std::string_view("about:blank"), std::string_view("about:srcdoc")}) {
    // The URL's characters are lower-cased and compared with the lower-case page names, and only
    // the end, '?' or '#' may follow. So "ABOUT:BLANK#top" passes and "about:blankx" does not.
    if (url.size() >= page.size() &&
        std::ranges::equal(
            url.substr(0, page.size()), page,
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }) &&
        (url.size() == page.size() || url[page.size()] == '?' || url[page.size()] == '#'))
      return true;
  }
  return false;
}

}  // namespace

bool is_allowed_command(int command_id) {
  return contains_id(allowed_commands(), command_id);
}

bool is_allowed_menu_item(int command_id) {
  // Compared as ints: Chrome's ids are outside the enumeration's range.
  return std::ranges::any_of(ALLOWED_MENU_IDS,
                             [command_id](cef_menu_id_t id) { return id == command_id; }) ||
         contains_id(allowed_menu_commands(), command_id);
}

std::string command_name(int command_id) {
  // The names the log can give: what is allowed, and what the shortcuts and menus reach.
  static const std::vector<NamedCommand> known = [] {
    static constexpr std::string_view names[] = {
        "IDC_OPEN_FILE",
        "IDC_SAVE_PAGE",
        "IDC_PRINT",
        "IDC_BASIC_PRINT",
        "IDC_DEV_TOOLS",
        "IDC_DEV_TOOLS_CONSOLE",
        "IDC_DEV_TOOLS_DEVICES",
        "IDC_DEV_TOOLS_INSPECT",
        "IDC_DEV_TOOLS_TOGGLE",
        "IDC_VIEW_SOURCE",
        "IDC_NEW_WINDOW",
        "IDC_NEW_TAB",
        "IDC_NEW_INCOGNITO_WINDOW",
        "IDC_SHOW_DOWNLOADS",
        "IDC_SHOW_HISTORY",
        "IDC_OPTIONS",
        "IDC_FIND",
        "IDC_TASK_MANAGER",
        "IDC_MANAGE_EXTENSIONS",
        "IDC_HELP_PAGE_VIA_KEYBOARD",
        "IDC_RELOAD",
        "IDC_BACK",
        "IDC_FORWARD",
        "IDC_CONTENT_CONTEXT_INSPECTELEMENT",
        "IDC_CONTENT_CONTEXT_SAVELINKAS",
        "IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW",
        "IDC_CONTENT_CONTEXT_OPENLINKNEWTAB",
        "IDC_CONTENT_CONTEXT_OPENLINKOFFTHERECORD",
        "IDC_CONTENT_CONTEXT_VIEWPAGESOURCE",
        "IDC_CONTENT_CONTEXT_VIEWFRAMESOURCE",
        "IDC_CONTENT_CONTEXT_SAVEIMAGEAS",
        "IDC_CONTENT_CONTEXT_SEARCHWEBFOR",
    };
    auto all = resolve(names);
    for (const auto& commands : {allowed_commands(), allowed_menu_commands()})
      all.insert(all.end(), commands.begin(), commands.end());
    return all;
  }();
  const auto found = std::ranges::find_if(
      known, [command_id](const NamedCommand& c) { return c.id == command_id; });
  // An id not in the list is logged by number, e.g. "command 12345".
  return found != known.end() ? std::string(found->name) : "command " + std::to_string(command_id);
}

std::optional<std::string_view> refused_shortcut(const cef_key_event_t& event) {
  // Only presses count; key-up and character events never match.
  if (event.type != KEYEVENT_RAWKEYDOWN && event.type != KEYEVENT_KEYDOWN)
    return std::nullopt;
  const uint32_t modifiers = event.modifiers & MODIFIERS;
  for (const RefusedShortcut& shortcut : REFUSED_SHORTCUTS) {
    // The modifiers must be equal exactly, so Ctrl+Alt+O (AltGr) does not match ctrl+o and stays
    // usable for typing.
    if (shortcut.modifiers == modifiers && shortcut.windows_key_code == event.windows_key_code)
      return shortcut.name;
  }
  return std::nullopt;
}

bool is_web_url(std::string_view url) {
  const std::string scheme = scheme_name(url);
  // scheme_name lower-cases the scheme, so "HTTPS:" counts too.
  return scheme == "http" || scheme == "https";
}

bool is_allowed_navigation(std::string_view url) {
  return is_web_url(url) || is_inline_document(url);
}

std::string scheme_of(std::string_view url) {
  const std::string scheme = scheme_name(url);
  return scheme.empty() ? "<none>" : scheme + ":";
}

std::string origin_of(std::string_view url) {
  // The URL parser's origin leaves out credentials, path and query, which may be secret.
  if (is_web_url(url)) {
    // An http(s) URL that the parser rejects falls through to its scheme alone.
    if (const auto parsed = vt::platform::parse_url(url))
      return parsed->origin();
  }
  return scheme_of(url);
}

void log_refusal(std::string_view what, std::string_view how) {
  VT_INFO(LOG_TARGET, "refused {} ({})", what, how);
}

}  // namespace vt::cef_host::lockdown
