/*
 * Holds the command table and the default context menu as constexpr arrays and answers lookups on
 * them by linear search. Commands are found by exact, case-sensitive name or by id. The context
 * menu refers to commands by name and lists them in display order, with separators between groups.
 * Every name in the menu is also in the command table, so find_command succeeds for each menu
 * entry. The exported cef_id_for_command_id_name maps an IDC name to its id, and returns -1
 * otherwise.
 */
#include "chrome_commands.h"

#include <algorithm>

#include "include/cef_id_mappers.h"

#include "api_rules.h"
#include "standin/export.h"

namespace vt::standin {
namespace {

using enum CommandDefault;

// Browser commands from 41000, context-menu commands from 42000.
constexpr ChromeCommand kCommands[] = {
    {"IDC_BACK", 41001, escape, "back"},
    {"IDC_FORWARD", 41002, escape, "forward"},
    {"IDC_RELOAD", 41003, escape, "reload"},
    {"IDC_HOME", 41004, escape, "home page"},
    {"IDC_NEW_WINDOW", 41010, escape, "new window"},
    {"IDC_NEW_INCOGNITO_WINDOW", 41011, escape, "incognito window"},
    {"IDC_NEW_TAB", 41012, escape, "new tab"},
    {"IDC_RESTORE_TAB", 41013, escape, "restored tab"},
    {"IDC_FULLSCREEN", 41014, escape, "full screen"},
    {"IDC_OPEN_FILE", 41020, open_file},
    {"IDC_SAVE_PAGE", 41021, save_file},
    {"IDC_PRINT", 41022, print_preview},
    {"IDC_BASIC_PRINT", 41023, print_dialog},
    {"IDC_FIND", 41030, escape, "find bar"},
    {"IDC_FIND_NEXT", 41031, escape, "find bar"},
    {"IDC_CARET_BROWSING_TOGGLE", 41032, escape, "caret browsing prompt"},
    {"IDC_UNDO", 41040, harmless},
    {"IDC_REDO", 41041, harmless},
    {"IDC_CUT", 41042, harmless},
    {"IDC_COPY", 41043, harmless},
    {"IDC_PASTE", 41044, harmless},
    {"IDC_PASTE_AND_MATCH_STYLE", 41045, harmless},
    {"IDC_SELECT_ALL", 41046, harmless},
    {"IDC_ZOOM_PLUS", 41050, harmless},
    {"IDC_ZOOM_NORMAL", 41051, harmless},
    {"IDC_ZOOM_MINUS", 41052, harmless},
    {"IDC_VIEW_SOURCE", 41060, escape, "view-source"},
    {"IDC_DEV_TOOLS", 41061, devtools},
    {"IDC_DEV_TOOLS_CONSOLE", 41062, devtools},
    {"IDC_DEV_TOOLS_DEVICES", 41063, devtools},
    {"IDC_DEV_TOOLS_TOGGLE", 41064, devtools},
    {"IDC_DEV_TOOLS_INSPECT", 41065, devtools},
    {"IDC_TASK_MANAGER", 41066, escape, "task manager"},
    {"IDC_MANAGE_EXTENSIONS", 41067, escape, "extensions page"},
    {"IDC_BOOKMARK_THIS_TAB", 41070, escape, "bookmark dialog"},
    {"IDC_SHOW_BOOKMARK_MANAGER", 41071, escape, "bookmarks page"},
    {"IDC_SHOW_HISTORY", 41072, escape, "history page"},
    {"IDC_SHOW_DOWNLOADS", 41073, escape, "downloads page"},
    {"IDC_CLEAR_BROWSING_DATA", 41074, escape, "settings page"},
    {"IDC_OPTIONS", 41075, escape, "settings page"},
    {"IDC_HELP_PAGE_VIA_KEYBOARD", 41076, escape, "help page"},
    {"IDC_CONTENT_CONTEXT_OPENLINKNEWTAB", 42001, escape, "new tab"},
    {"IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW", 42002, escape, "new window"},
    {"IDC_CONTENT_CONTEXT_OPENLINKOFFTHERECORD", 42003, escape, "incognito window"},
    {"IDC_CONTENT_CONTEXT_SAVELINKAS", 42004, save_file},
    {"IDC_CONTENT_CONTEXT_SAVEIMAGEAS", 42010, save_file},
    {"IDC_CONTENT_CONTEXT_UNDO", 42020, harmless},
    {"IDC_CONTENT_CONTEXT_REDO", 42021, harmless},
    {"IDC_CONTENT_CONTEXT_CUT", 42022, harmless},
    {"IDC_CONTENT_CONTEXT_COPY", 42023, harmless},
    {"IDC_CONTENT_CONTEXT_PASTE", 42024, harmless},
    {"IDC_CONTENT_CONTEXT_PASTE_AND_MATCH_STYLE", 42025, harmless},
    {"IDC_CONTENT_CONTEXT_DELETE", 42026, harmless},
    {"IDC_CONTENT_CONTEXT_SELECTALL", 42027, harmless},
    {"IDC_CONTENT_CONTEXT_SEARCHWEBFOR", 42030, escape, "web search"},
    {"IDC_CONTENT_CONTEXT_VIEWPAGESOURCE", 42040, escape, "view-source"},
    {"IDC_CONTENT_CONTEXT_VIEWFRAMESOURCE", 42041, escape, "view-source"},
    {"IDC_CONTENT_CONTEXT_INSPECTELEMENT", 42042, devtools},
};

// A separator has no command and an empty label, so in_default_context_menu never matches it.
constexpr ContextMenuEntry kSeparator{std::nullopt, ""};

// Display order matters: entries are shown as listed, with kSeparator between groups.
constexpr ContextMenuEntry kContextMenu[] = {
    {"IDC_BACK", "Back"},
    {"IDC_FORWARD", "Forward"},
    {"IDC_RELOAD", "Reload"},
    kSeparator,
    {"IDC_SAVE_PAGE", "Save as..."},
    {"IDC_PRINT", "Print..."},
    kSeparator,
    {"IDC_CONTENT_CONTEXT_OPENLINKNEWTAB", "Open link in new tab"},
    {"IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW", "Open link in new window"},
    {"IDC_CONTENT_CONTEXT_OPENLINKOFFTHERECORD", "Open link in incognito window"},
    {"IDC_CONTENT_CONTEXT_SAVELINKAS", "Save link as..."},
    {"IDC_CONTENT_CONTEXT_SAVEIMAGEAS", "Save image as..."},
    kSeparator,
    {"IDC_CONTENT_CONTEXT_UNDO", "Undo"},
    {"IDC_CONTENT_CONTEXT_REDO", "Redo"},
    kSeparator,
    {"IDC_CONTENT_CONTEXT_CUT", "Cut"},
    {"IDC_CONTENT_CONTEXT_COPY", "Copy"},
    {"IDC_CONTENT_CONTEXT_PASTE", "Paste"},
    {"IDC_CONTENT_CONTEXT_PASTE_AND_MATCH_STYLE", "Paste as plain text"},
    {"IDC_CONTENT_CONTEXT_DELETE", "Delete"},
    {"IDC_CONTENT_CONTEXT_SELECTALL", "Select all"},
    kSeparator,
    {"IDC_CONTENT_CONTEXT_SEARCHWEBFOR", "Search the web"},
    kSeparator,
    {"IDC_CONTENT_CONTEXT_VIEWPAGESOURCE", "View page source"},
    {"IDC_CONTENT_CONTEXT_VIEWFRAMESOURCE", "View frame source"},
    {"IDC_CONTENT_CONTEXT_INSPECTELEMENT", "Inspect"},
};

}  // namespace

// The span views static storage and stays valid for the whole program.
std::span<const ChromeCommand> chrome_commands() {
  return kCommands;
}

const ChromeCommand* find_command(std::string_view name) {
  // Names in kCommands are distinct, so at most one entry matches. For example, "IDC_COPY" gives
  // the 41043 entry, and "idc_copy" gives nullptr.
  const auto it = std::ranges::find(kCommands, name, &ChromeCommand::name);
  return it != std::end(kCommands) ? &*it : nullptr;
}

const ChromeCommand* find_command(int id) {
  // Ids are distinct as well. For example, 41030 gives IDC_FIND, while 41000 matches no entry and
  // gives nullptr.
  const auto it = std::ranges::find(kCommands, id, &ChromeCommand::id);
  return it != std::end(kCommands) ? &*it : nullptr;
}

std::span<const ContextMenuEntry> default_context_menu() {
  return kContextMenu;
}

bool in_default_context_menu(std::string_view command_name) {
  // Compares an optional<string_view> with a string_view: separators (nullopt) are never equal.
  // IDC_FIND is a known command but not a menu entry, so it gives false.
  return std::ranges::any_of(
      kContextMenu, [&](const ContextMenuEntry& entry) { return entry.command == command_name; });
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API int cef_id_for_command_id_name(const char* name) {
  using namespace vt::standin;
  // Allowed even before cef_initialize. A null name gives -1, the same answer as an unknown name.
  if (!may_call("cef_id_for_command_id_name", Allowed::before_initialize_too) || name == nullptr) {
    return -1;
  }
  // The name is read up to its NUL terminator and must match exactly.
  const ChromeCommand* command = find_command(std::string_view(name));
  return command != nullptr ? command->id : -1;
}
