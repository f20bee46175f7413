// What a person at the window or a page can reach beyond the page itself, modelled on the
// framework's default runtime style (Chrome style: "the full Chrome UI and browser
// functionality"). Each entry asks the host's handlers in the order the framework does; whatever
// gets past them reaches the framework's default — a file dialog, DevTools, a download, a prompt,
// the operating system — and is an escape: reported once through report_escape() and kept for
// escapes(). Both engines reach these the same way: the scripted engine from its page script,
// the chromium engine from what the real page does (DevTools events).
//
// Threads: every function may be called from any thread; each hands itself to the thread the
// framework calls the handler on (the UI thread, or the IO thread for on_protocol_execution), and
// its `done` runs there. A browser that closed meanwhile makes it do nothing (`done` is dropped).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser.h"

namespace vt::standin {

// One line "vt-standin: escape: <affordance> (<how>)" on stderr; kept for escapes() and counted
// as a problem for VT_STANDIN_LEAK_EXIT. Any thread.
void report_escape(std::string_view affordance, std::string_view how);

// A key press in `browser`'s page, e.g. "ctrl+o", "f12", "ctrl+shift+i" (accelerators.h): the
// keyboard handler's on_pre_key_event first (1 swallows it). A reserved accelerator of Chrome's
// (ctrl+n, ctrl+t, ...) then runs its command as run_command() does, reached as
// "key <accelerator>"; any other key goes to the page, then to on_key_event (1 handles it),
// and only then runs its command if it has one. Alloy style has no accelerators.
void press_key(const Ref<Browser>& browser, std::string accelerator);

// A Chrome command by its IDC name ("IDC_OPEN_FILE"), as a shortcut or a menu runs it: the
// command handler's on_chrome_command (1 refuses it), else the command's default: a file dialog
// (open, save as: see open_file_chooser), DevTools (on_before_dev_tools_popup, then an escape),
// print, a new window, view-source, downloads, history, settings, ... (escapes, named in
// chrome_commands.cpp), or an editing command (undo, cut, copy, paste, select all, zoom:
// harmless, nothing reported). DevTools do nothing when the preference
// "devtools.availability" is 2; Alloy style runs no commands at all.
void run_command(const Ref<Browser>& browser, std::string command_name, std::string how);

// A file dialog (the page's <input type=file>, or a command's open / save-as): the dialog
// handler's on_file_dialog; 0 (or no handler) shows the framework's own dialog: an escape, which
// the stand-in then closes without a choice. `done` gets the paths the host chose (empty:
// cancelled, refused, or the callback dropped unanswered).
enum class FileDialogMode { open, open_multiple, save };
void open_file_chooser(const Ref<Browser>& browser, FileDialogMode mode, std::string how,
                       std::move_only_function<void(std::vector<std::string> paths)> done = {});

// The page starts a download of `url`: can_download (0 refuses), the preference
// "download_restrictions" (3 blocks it), on_download_updated (cancel refuses), then
// on_before_download with its callback: continued (after the "Save As" file dialog when the host
// asks for it) is an escape, and so is no handler in Chrome style (the download bubble); Alloy
// style cancels it. `done(true)` when the download went ahead.
void start_download(const Ref<Browser>& browser, std::string url, std::string how,
                    std::move_only_function<void(bool went_ahead)> done = {});

// The user opens the page's context menu and picks the item named `item` (an IDC name, e.g.
// "IDC_SAVE_PAGE", "IDC_CONTENT_CONTEXT_INSPECTELEMENT", "IDC_CONTENT_CONTEXT_COPY"):
// on_before_context_menu may take items out of the model (then it cannot be picked; an empty
// menu is not shown), run_context_menu may show the menu itself (its callback's choice runs
// instead), then on_context_menu_command (1 handles it), else the item runs as run_command()
// runs it, reached as "context menu".
void choose_context_menu_item(const Ref<Browser>& browser, std::string item);

// The user drags the file `path` from outside onto the page: on_drag_enter (1 refuses it), else
// the framework navigates to the file: an escape.
void drop_file(const Ref<Browser>& browser, std::string path);

// The page asks for a permission ("camera", "microphone", "screen" go to
// on_request_media_access_permission; "notifications", "geolocation", "clipboard", ... to
// on_show_permission_prompt). Refused only when the host handles it and answers with no
// permission (or drops the callback); a grant is an escape ("permission granted <kind>"), and
// so is no handler in Chrome style, whose prompt is shown ("permission prompt <kind>"); Alloy
// style denies it. `done(true)` when granted.
void request_permission(const Ref<Browser>& browser, std::string kind, std::string how,
                        std::move_only_function<void(bool granted)> done = {});
// The kinds request_permission knows.
bool is_permission_kind(std::string_view kind);

// A navigation that has been continued by the host's handlers and now reaches `url` in a main
// frame, a sub-frame or a popup. http:, https:, about:blank, about:srcdoc, data: and blob: are
// the page's business; file:, chrome:, chrome-untrusted:, devtools:, view-source:,
// filesystem:, javascript: and other about: pages reach the framework's own pages: an escape
// ("<scheme>: page"; "chrome: page" for about:). Any other scheme is handed to the operating
// system: on_protocol_execution on the IO thread, and an escape whatever it answers
// (allow_os_execution 1: the OS runs it; 0: Chrome style asks in a dialog, Alloy style drops
// it), so the host has to stop such a navigation before it gets here.
void navigation_reached(const Ref<Browser>& browser, std::string url, std::string how);

// The page calls window.print(): print preview (Alloy style: the system's print dialog), unless
// the host turned printing off (the preference "printing.enabled" false on the global request
// context).
void print_page(const Ref<Browser>& browser, std::string how);

// The page (or the window) is about to go and the page has a beforeunload handler:
// on_before_unload_dialog; the host answering 1 and continuing the callback with success lets
// it go at once. 0 (or no handler) shows the framework's dialog: an escape; the stand-in then
// lets the page go as a person clicking "Leave" would, so a test does not hang. The host
// answering no (or dropping the callback) keeps the page. `done(leave)`.
void ask_before_unload(const Ref<Browser>& browser, std::move_only_function<void(bool leave)> done);

// A second start of the program with the same root_cache_path while this one runs: the
// browser-process handler's on_already_running_app_relaunch with `arguments` (program first)
// and the second start's current directory, on the UI thread; 0 (or no handler) opens "a new
// default styled Chrome window": an escape. From any thread.
void relaunch(std::vector<std::string> arguments, std::string current_directory);

}  // namespace vt::standin
