// Nothing but the sign-in: every way a page, the keyboard, a menu, a drop or a second start can
// reach what a desktop browser offers, each tried in a whole sign-in over the stand-in, which
// reports whatever would reach the framework's default (a file dialog, DevTools, the OS's
// protocol handlers, ...) as an escape. Each row names the escape it would be without the
// lockdown; with it, there is none, the sign-in still completes, and the refusal has its line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_process_handler.h"
#include "sign_in_fixture.h"

namespace vt::cef_host {
namespace {

using ::testing::IsEmpty;
using vt::log::Level;
using vt::platform::Outcome;
using vt::standin::ScriptStep;
using namespace vt::cef_host::testing;
using Kind = ScriptStep::Kind;

struct Row {
  std::string name;
  Kind kind;
  std::string argument;
  // The lockdown's line ("refused ..."), empty where the framework refuses on the host's
  // behalf (a preference) and no handler hears of it.
  std::string refusal;
  // What the stand-in reports when the refusal is taken away.
  std::string escape_without_lockdown;
  Level level = Level::Info;
  // The person closes the window instead of signing in (what a beforeunload handler would hold).
  bool closes_window = false;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::vector<Row> rows() {
  return {
      // A page.
      {"page_file_input", Kind::file_chooser, "", "refused open file dialog (page)", "file dialog"},
      {"page_print", Kind::print, "", "", "print preview"},
      {"page_download", Kind::download, "https://signin.example/tool.exe?ticket=1",
       "refused download from https://signin.example (page)", "download"},
      {"page_camera", Kind::permission, "camera",
       "refused camera access for https://signin.example (page)", "permission prompt camera"},
      {"page_microphone", Kind::permission, "microphone",
       "refused microphone access for https://signin.example (page)",
       "permission prompt microphone"},
      {"page_notifications", Kind::permission, "notifications",
       "refused permission prompt notifications for https://signin.example (page)",
       "permission prompt notifications"},
      {"page_geolocation", Kind::permission, "geolocation",
       "refused permission prompt geolocation for https://signin.example (page)",
       "permission prompt geolocation"},
      {"page_file_url", Kind::navigate, "file:///etc/passwd",
       "refused navigation to file: (main frame)", "file: page"},
      {"page_chrome_url", Kind::navigate, "chrome://settings",
       "refused navigation to chrome: (main frame)", "chrome: page"},
      {"page_chrome_untrusted_url", Kind::navigate, "chrome-untrusted://print",
       "refused navigation to chrome-untrusted: (main frame)", "chrome-untrusted: page"},
      {"page_devtools_url", Kind::navigate, "devtools://devtools/bundled/inspector.html",
       "refused navigation to devtools: (main frame)", "devtools: page"},
      {"page_view_source_url", Kind::navigate, "view-source:https://signin.example/start",
       "refused navigation to view-source: (main frame)", "view-source: page"},
      {"page_javascript_url", Kind::navigate, "javascript:alert(1)",
       "refused navigation to javascript: (main frame)", "javascript: page"},
      {"page_filesystem_url", Kind::navigate, "filesystem:https://signin.example/temporary/a",
       "refused navigation to filesystem: (main frame)", "filesystem: page"},
      {"page_mailto", Kind::external, "mailto:someone@example.com",
       "refused navigation to mailto: (main frame)", "external protocol mailto:"},
      {"page_ms_settings", Kind::external, "ms-settings:privacy",
       "refused navigation to ms-settings: (main frame)", "external protocol ms-settings:"},
      {"page_search_ms", Kind::external, "search-ms:query=cmd",
       "refused navigation to search-ms: (main frame)", "external protocol search-ms:"},
      {"popup_chrome_url", Kind::popup, "chrome://settings",
       "refused navigation to chrome: (popup)", "chrome: page"},
      {"popup_file_url", Kind::popup, "file:///C:/Windows/System32/cmd.exe",
       "refused navigation to file: (popup)", "file: page"},
      // The keyboard.
      {"key_ctrl_o", Kind::key, "ctrl+o", "refused shortcut ctrl+o (key)", "file dialog"},
      {"key_ctrl_s", Kind::key, "ctrl+s", "refused shortcut ctrl+s (key)", "file dialog"},
      {"key_ctrl_p", Kind::key, "ctrl+p", "refused shortcut ctrl+p (key)", "print preview"},
      {"key_f12", Kind::key, "f12", "refused shortcut f12 (key)", "devtools"},
      {"key_ctrl_shift_i", Kind::key, "ctrl+shift+i", "refused shortcut ctrl+shift+i (key)",
       "devtools"},
      {"key_ctrl_shift_j", Kind::key, "ctrl+shift+j", "refused shortcut ctrl+shift+j (key)",
       "devtools"},
      {"key_ctrl_shift_c", Kind::key, "ctrl+shift+c", "refused shortcut ctrl+shift+c (key)",
       "devtools"},
      {"key_ctrl_u", Kind::key, "ctrl+u", "refused shortcut ctrl+u (key)", "view-source"},
      {"key_ctrl_n", Kind::key, "ctrl+n", "refused shortcut ctrl+n (key)", "new window"},
      {"key_ctrl_j", Kind::key, "ctrl+j", "refused shortcut ctrl+j (key)", "downloads page"},
      {"key_shift_escape", Kind::key, "shift+escape", "refused shortcut shift+escape (key)",
       "task manager"},
      // Chrome's commands, as its menus and any shortcut the keyboard layer misses run them.
      {"command_open_file", Kind::command, "IDC_OPEN_FILE", "refused IDC_OPEN_FILE (command)",
       "file dialog"},
      {"command_save_page", Kind::command, "IDC_SAVE_PAGE", "refused IDC_SAVE_PAGE (command)",
       "file dialog"},
      {"command_print", Kind::command, "IDC_PRINT", "refused IDC_PRINT (command)", "print preview"},
      {"command_dev_tools", Kind::command, "IDC_DEV_TOOLS", "refused IDC_DEV_TOOLS (command)",
       "devtools"},
      {"command_view_source", Kind::command, "IDC_VIEW_SOURCE", "refused IDC_VIEW_SOURCE (command)",
       "view-source"},
      {"command_new_window", Kind::command, "IDC_NEW_WINDOW", "refused IDC_NEW_WINDOW (command)",
       "new window"},
      {"command_downloads", Kind::command, "IDC_SHOW_DOWNLOADS",
       "refused IDC_SHOW_DOWNLOADS (command)", "downloads page"},
      {"command_settings", Kind::command, "IDC_OPTIONS", "refused IDC_OPTIONS (command)",
       "settings page"},
      // The context menu.
      {"menu_save_as", Kind::context_menu, "IDC_SAVE_PAGE", "", "file dialog"},
      {"menu_inspect", Kind::context_menu, "IDC_CONTENT_CONTEXT_INSPECTELEMENT", "", "devtools"},
      {"menu_open_link_in_new_window", Kind::context_menu, "IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW",
       "", "new window"},
      {"menu_view_source", Kind::context_menu, "IDC_CONTENT_CONTEXT_VIEWPAGESOURCE", "",
       "view-source"},
      // A drop, a second start, a page that would hold the window.
      {"drop_file", Kind::drop_file, "/etc/passwd", "refused dropped file (drag)", "file: page"},
      {"relaunch", Kind::relaunch, "",
       "refused a relaunch: another start with the same cache root while a sign-in runs",
       "relaunch window", Level::Warn},
      {"beforeunload", Kind::beforeunload, "", "refused beforeunload dialog (page)",
       "beforeunload dialog", Level::Info, true},
  };
}

class LockdownTest : public SignInTest, public ::testing::WithParamInterface<Row> {};

TEST_P(LockdownTest, RefusedWithoutEscapeAndTheSignInStillCompletes) {
  const Row& row = GetParam();
  vt::standin::set_page_script(
      {step(row.kind, row.argument), row.closes_window
                                         ? step(Kind::close_window)
                                         : step(Kind::navigate, std::string(COMPLETION_URL))});

  EXPECT_EQ(run_sign_in(), row.closes_window ? Outcome::cancelled() : Outcome::username("alice"));

  EXPECT_THAT(vt::standin::escapes(), IsEmpty())
      << "without the lockdown: " << row.escape_without_lockdown;
  if (!row.refusal.empty()) {
    EXPECT_EQ(lines(row.level, "vt_cef::lockdown", row.refusal), 1u)
        << "no line \"" << row.refusal << "\"";
  }
  for (const auto& record : log_.records()) {
    EXPECT_EQ(record.message.find("ticket=1"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("/etc/passwd"), std::string::npos) << record.message;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LockdownTest, ::testing::ValuesIn(rows()),
                         [](const auto& row_info) { return row_info.param.name; });

// The page the daemon names must itself be a web page: anything else ends the sign-in with an
// error naming the scheme, before a window opens.
TEST_F(SignInTest, SignInUrlThatIsNoWebPageEndsTheSignInBeforeAWindowOpens) {
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"file:///C:/Windows/System32/cmd.exe",
       "the daemon's sign-in URL was refused: its scheme file: is not http: or https:"},
      {"javascript:alert(1)",
       "the daemon's sign-in URL was refused: its scheme javascript: is not http: or https:"},
      {"chrome://settings",
       "the daemon's sign-in URL was refused: its scheme chrome: is not http: or https:"},
      {"about:blank",
       "the daemon's sign-in URL was refused: its scheme about: is not http: or https:"},
      {"", "the daemon's sign-in URL was refused: it is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    vt::standin::reset_records();
    sign_in_url_ = c.url;
    EXPECT_EQ(run_sign_in(), Outcome::error(c.error));
    EXPECT_THAT(vt::standin::windows(), IsEmpty());
    EXPECT_TRUE(log_.contains(Level::Error, "vt_cef::app", c.error));
  }
}

}  // namespace
}  // namespace vt::cef_host
