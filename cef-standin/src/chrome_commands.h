// Chrome's commands the stand-in knows (IDC names, as cef_id_for_command_id_name maps them), what
// each does when nothing refuses it, and Chrome's default context menu. The numbers are the
// stand-in's own: stable, distinct, clear of every MENU_ID_* and of the user range; a host
// reaches them only through cef_id_for_command_id_name, as it must with the framework.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vt::standin {

// What a command does by default (affordance.h run_command).
enum class CommandDefault {
  harmless,   // editing and zoom: the page's own business
  open_file,  // a file dialog to open a file
  save_file,  // a file dialog to save as
  devtools,   // a DevTools window
  print_preview,
  print_dialog,  // the system's print dialog
  escape,        // opens what `escape` names
};

struct ChromeCommand {
  std::string_view name;  // "IDC_OPEN_FILE"
  int id;
  CommandDefault action;
  std::string_view escape = {};  // for CommandDefault::escape: "new window", ...
};

std::span<const ChromeCommand> chrome_commands();
const ChromeCommand* find_command(std::string_view name);
const ChromeCommand* find_command(int id);

// An entry of the context menu Chrome shows on an editable field of a page: a command and its
// label, or a separator (no command).
struct ContextMenuEntry {
  std::optional<std::string_view> command;
  std::string_view label;
};

std::span<const ContextMenuEntry> default_context_menu();
bool in_default_context_menu(std::string_view command_name);

}  // namespace vt::standin
