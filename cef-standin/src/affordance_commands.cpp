// Chrome's commands and what runs them by default: DevTools, print, and the windows and pages
// of Chrome's own; the relaunch of a running app.
#include <fmt/core.h>

#include "include/capi/cef_browser_process_handler_capi.h"
#include "include/capi/cef_command_handler_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"

#include "affordance.h"
#include "affordance_support.h"
#include "chrome_commands.h"
#include "command_line.h"
#include "context.h"
#include "preferences.h"
#include "records.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {
namespace {

// The command handler's on_chrome_command: 1 refuses the command.
bool refused_by_host(const Ref<Browser>& browser, const ChromeCommand& command) {
  // With no command handler, or no on_chrome_command, the command counts as not refused. It is
  // always reported with the current-tab disposition.
  const HostRef<cef_command_handler_t> handler =
      client_handler(*browser, &cef_client_t::get_command_handler, "cef_command_handler_t");
  return handler && handler->on_chrome_command != nullptr &&
         handler->on_chrome_command(handler.get(), to_host(browser), command.id,
                                    CEF_WOD_CURRENT_TAB) != 0;
}

// DevTools open in a popup the life-span handler hears of first (and cannot refuse).
void open_devtools(const Ref<Browser>& browser, const std::string& how) {
  // This returns before the life-span handler is asked, so no popup callback and no escape happen.
  if (devtools_disallowed()) {
    return;
  }
  if (const HostRef<cef_life_span_handler_t> handler = browser->life_span_handler();
      handler && handler->on_before_dev_tools_popup != nullptr) {
    cef_window_info_t window_info{};
    window_info.size = sizeof(window_info);
    cef_browser_settings_t settings{};
    settings.size = sizeof(settings);
    // The handler may replace the client or fill window_info and extra_info. No window is built,
    // so whatever is left in each out-parameter is released or cleared straight after the call.
    cef_client_t* client = browser->client().pass();
    cef_dictionary_value_t* extra_info = nullptr;
    int use_default_window = 0;
    handler->on_before_dev_tools_popup(handler.get(), to_host(browser), &window_info, &client,
                                       &settings, &extra_info, &use_default_window);
    cef_string_utf16_clear(&window_info.window_name);
    HostRef<cef_client_t>::adopt(client, "cef_client_t").reset();
    if (extra_info != nullptr) {
      extra_info->base.release(&extra_info->base);
    }
  }
  // This is reported whether or not a handler exists, because on_before_dev_tools_popup cannot
  // stop DevTools.
  report_escape("devtools", how);
}

void run_default(const Ref<Browser>& browser, const ChromeCommand& command,
                 const std::string& how) {
  switch (command.action) {
    case CommandDefault::harmless:
      break;
    case CommandDefault::open_file:
      open_file_chooser(browser, FileDialogMode::open, how);
      break;
    case CommandDefault::save_file:
      open_file_chooser(browser, FileDialogMode::save, how);
      break;
    case CommandDefault::devtools:
      open_devtools(browser, how);
      break;
    case CommandDefault::print_preview:
      print_page(browser, how);
      break;
    // This is reported here and not through print_page, because run_default runs only in Chrome
    // style, where print_page would name it "print preview".
    case CommandDefault::print_dialog:
      if (printing_enabled()) {
        report_escape("print dialog", how);
      }
      break;
    case CommandDefault::escape:
      report_escape(command.escape, how);
      break;
  }
}

}  // namespace

void run_command(const Ref<Browser>& browser, std::string command_name, std::string how) {
  // A name that is not in chrome_commands is a fault in the caller, not an escape, and it is
  // reported before the style check.
  run_for(browser, TID_UI, [browser, command_name = std::move(command_name), how = std::move(how)] {
    const ChromeCommand* command = find_command(command_name);
    if (command == nullptr) {
      report_fault(fmt::format("{} is not a command the stand-in knows", command_name));
      return;
    }
    // Alloy style has no Chrome UI to run commands in.
    if (!chrome_style(*browser) || refused_by_host(browser, *command)) {
      return;
    }
    run_default(browser, *command, how);
  });
}

void print_page(const Ref<Browser>& browser, std::string how) {
  run_for(browser, TID_UI, [browser, how = std::move(how)] {
    if (printing_enabled()) {
      // The same window.print() is named differently by style: Chrome style shows its preview, and
      // Alloy style shows the system dialog.
      report_escape(chrome_style(*browser) ? "print preview" : "print dialog", how);
    }
  });
}

void relaunch(std::vector<std::string> arguments, std::string current_directory) {
  // There is no browser to tie this to, so it is posted straight to the UI thread rather than
  // through run_for.
  post_closure(
      TID_UI, [arguments = std::move(arguments), current_directory = std::move(current_directory)] {
        if (const HostRef<cef_browser_process_handler_t> handler =
                Context::get().browser_process_handler();
            handler && handler->on_already_running_app_relaunch != nullptr) {
          const auto command_line =
              make<CommandLine>(CommandLineData::from_argv(arguments), /*read_only=*/true);
          const ScopedString directory(current_directory);
          // A nonzero answer means the host dealt with the relaunch. Zero, or no handler at all,
          // falls through to the escape.
          if (handler->on_already_running_app_relaunch(handler.get(), to_host(command_line),
                                                       directory.get()) != 0) {
            return;
          }
        }
        report_escape("relaunch window", "relaunch");
      });
}

}  // namespace vt::standin
