// What a page and a keyboard may do in the sign-in window, in one place.
//
// The window is a browser with the machine's rights, without the framework's sandbox, in front of
// a person who has not signed in. In the framework's default (Chrome) style, every handler left
// out means a desktop browser's powers: file dialogs whose shell can start any program, print,
// DevTools, new windows, downloads, permission prompts, the operating system's protocol handlers.
// So the page gets the sign-in and nothing else: the lists below are what stays; everything
// else is refused, each refusal with one Info line of target "vt_cef::lockdown" saying what was
// refused and how it was reached (never a token, a path or a query).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "include/internal/cef_types.h"

namespace vt::cef_host::lockdown {

inline constexpr std::string_view LOG_TARGET = "vt_cef::lockdown";

// Chrome commands that run, by the framework's command names: editing and zoom. Anything that
// opens a window, a dialog, a file, DevTools, print, downloads, history or settings is refused.
inline constexpr std::string_view ALLOWED_COMMANDS[] = {
    "IDC_UNDO",        "IDC_REDO",      "IDC_CUT",
    "IDC_COPY",        "IDC_PASTE",     "IDC_PASTE_AND_MATCH_STYLE",
    "IDC_SELECT_ALL",  "IDC_ZOOM_PLUS", "IDC_ZOOM_MINUS",
    "IDC_ZOOM_NORMAL",
};

// Context-menu items that stay: the editing ones, under the framework's own ids and Chrome's.
inline constexpr cef_menu_id_t ALLOWED_MENU_IDS[] = {
    MENU_ID_UNDO,   MENU_ID_REDO,       MENU_ID_CUT,
    MENU_ID_COPY,   MENU_ID_PASTE,      MENU_ID_PASTE_MATCH_STYLE,
    MENU_ID_DELETE, MENU_ID_SELECT_ALL,
};
inline constexpr std::string_view ALLOWED_MENU_COMMANDS[] = {
    "IDC_CONTENT_CONTEXT_UNDO",   "IDC_CONTENT_CONTEXT_REDO",
    "IDC_CONTENT_CONTEXT_CUT",    "IDC_CONTENT_CONTEXT_COPY",
    "IDC_CONTENT_CONTEXT_PASTE",  "IDC_CONTENT_CONTEXT_PASTE_AND_MATCH_STYLE",
    "IDC_CONTENT_CONTEXT_DELETE", "IDC_CONTENT_CONTEXT_SELECTALL",
};

// Chrome's shortcuts that reach a refused command, swallowed before the framework's views see
// them (the command refusal is the first layer; this is the second). A list of what is refused,
// not of what is allowed: text entry needs every other key, AltGr (Ctrl+Alt) included.
struct RefusedShortcut {
  uint32_t modifiers;  // exactly these of EVENTFLAG_CONTROL_DOWN / SHIFT_DOWN / ALT_DOWN
  int windows_key_code;
  std::string_view name;
};
inline constexpr uint32_t CTRL = EVENTFLAG_CONTROL_DOWN;
inline constexpr uint32_t SHIFT = EVENTFLAG_SHIFT_DOWN;
inline constexpr uint32_t ALT = EVENTFLAG_ALT_DOWN;
inline constexpr RefusedShortcut REFUSED_SHORTCUTS[] = {
    {CTRL, 'O', "ctrl+o"},                      // open file
    {CTRL, 'S', "ctrl+s"},                      // save page as
    {CTRL, 'P', "ctrl+p"},                      // print
    {CTRL | SHIFT, 'P', "ctrl+shift+p"},        // the system's print dialog
    {0, 0x7B, "f12"},                           // DevTools
    {CTRL | SHIFT, 'I', "ctrl+shift+i"},        // DevTools
    {CTRL | SHIFT, 'J', "ctrl+shift+j"},        // DevTools console
    {CTRL | SHIFT, 'C', "ctrl+shift+c"},        // DevTools inspector
    {CTRL, 'U', "ctrl+u"},                      // view-source
    {CTRL, 'N', "ctrl+n"},                      // new window
    {CTRL, 'T', "ctrl+t"},                      // new tab
    {CTRL | SHIFT, 'N', "ctrl+shift+n"},        // new incognito window
    {CTRL | SHIFT, 'T', "ctrl+shift+t"},        // reopen a closed tab
    {CTRL, 'J', "ctrl+j"},                      // downloads
    {CTRL, 'H', "ctrl+h"},                      // history
    {CTRL, 'D', "ctrl+d"},                      // bookmark this page
    {CTRL | SHIFT, 'B', "ctrl+shift+b"},        // bookmarks bar
    {CTRL | SHIFT, 'O', "ctrl+shift+o"},        // bookmark manager
    {CTRL | SHIFT, 0x2E, "ctrl+shift+delete"},  // clear browsing data (settings)
    {CTRL, 'F', "ctrl+f"},                      // find bar
    {CTRL, 'G', "ctrl+g"},                      // find next
    {0, 0x72, "f3"},                            // find next
    {CTRL, 'L', "ctrl+l"},                      // location bar
    {CTRL, 'E', "ctrl+e"},                      // search in the location bar
    {CTRL, 'K', "ctrl+k"},                      // search in the location bar
    {ALT, 'D', "alt+d"},                        // location bar
    {0, 0x75, "f6"},                            // location bar
    {ALT, 'F', "alt+f"},                        // app menu
    {ALT, 'E', "alt+e"},                        // app menu
    {0, 0x79, "f10"},                           // app menu
    {0, 0x70, "f1"},                            // help page
    {0, 0x76, "f7"},                            // caret browsing prompt
    {0, 0x7A, "f11"},                           // full screen
    {ALT, 0x24, "alt+home"},                    // home page
    {SHIFT, 0x1B, "shift+escape"},              // task manager
    {CTRL | SHIFT, 'M', "ctrl+shift+m"},        // profile menu
    {CTRL | SHIFT, 'A', "ctrl+shift+a"},        // tab search
};

// Whether the Chrome command `command_id` may run.
bool is_allowed_command(int command_id);
// Whether a context-menu item stays in the menu and may run.
bool is_allowed_menu_item(int command_id);
// The command's name for a log line ("IDC_OPEN_FILE"), or "command <id>".
std::string command_name(int command_id);

// The refused shortcut a key event is, or nothing (the key goes to the page).
std::optional<std::string_view> refused_shortcut(const cef_key_event_t& event);

// A frame, a popup or the sign-in page itself may only show http: and https: pages and
// about:blank (about:srcdoc for an inline frame); the completion URL is let through to the
// request handler, which intercepts it. file:, chrome:, devtools:, view-source:, javascript:,
// filesystem:, data: and every scheme the framework would hand to the operating system stay out.
bool is_allowed_navigation(std::string_view url);
// Whether `url` is an http: or https: page: the sign-in page itself must be one.
bool is_web_url(std::string_view url);

// The scheme of `url` with its colon, lower-cased ("file:"), for a log line; "<none>" without
// one. Never more of the URL: its path and query may carry tokens.
std::string scheme_of(std::string_view url);
// "https://login.example" of an http(s) URL, else its scheme (as above).
std::string origin_of(std::string_view url);

// One Info line: "refused <what> (<how>)".
void log_refusal(std::string_view what, std::string_view how);

}  // namespace vt::cef_host::lockdown
