// What reaches the framework's defaults past the host's handlers: one row per affordance and
// way of reaching it, against a host without handlers (the escape is reported) and against one
// layer of the host's refusing it (nothing is). Each row's reference accounting stays clean.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/capi/cef_request_context_capi.h"
#include "include/capi/cef_values_capi.h"
#include "include/cef_id_mappers.h"

#include "escape_clients.h"
#include "fixture.h"

namespace vt::standin::testing {
namespace {

// The page every window opens on; its origin is what the permission handlers log in
// HandlersHearWhatThePageAskedFor.
constexpr std::string_view kPage = "https://sign-in.example/start";
// The navigation after a row's step: once decided, everything the step set off has run.
constexpr std::string_view kDone = "https://sign-in.example/done";

// Preferences a row's host sets on the global request context before the window opens.
struct Preference {
  // A dotted preference name as set_preference takes it, such as printing.enabled.
  const char* name;
  // A factory rather than a value, so each call makes a new cef_value_t; set_global_preference
  // hands it straight to set_preference without dropping it.
  cef_value_t* (*value)();
};

cef_value_t* false_value() {
  cef_value_t* value = cef_value_create();
  value->set_bool(value, 0);
  return value;
}

// two and three are named after the number they set; kRefusals pairs two with
// devtools.availability and three with download_restrictions.
cef_value_t* two() {
  cef_value_t* value = cef_value_create();
  value->set_int(value, 2);
  return value;
}

cef_value_t* three() {
  cef_value_t* value = cef_value_create();
  value->set_int(value, 3);
  return value;
}

void set_global_preference(const Preference& preference) {
  cef_request_context_t* context = cef_request_context_get_global_context();
  cef_string_t error{};
  // The row fails, with the framework's error text, unless set_preference returns 1; on every path
  // the error is cleared and the context's reference is dropped.
  EXPECT_EQ(context->base.set_preference(&context->base, Text(preference.name).get(),
                                         preference.value(), &error),
            1)
      << text_of(error);
  cef_string_utf16_clear(&error);
  drop(context);
}

// The escapes seen, in an order of their own: a navigation's is reported on the IO thread, and
// may come before or after what the page's next step shows.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  // Sorting both sides makes the comparison ignore arrival order, though duplicates still count.
  std::ranges::sort(lines);
  return lines;
}

class Escapes : public FrameworkTest {
 protected:
  void TearDown() override {
    // Clears the page script, so a later test does not run this one's steps.
    set_page_script({});
    FrameworkTest::TearDown();
  }

  // Opens the sign-in window for a client answering as `answers`, runs `script` in its page and
  // closes the window once the script's last navigation (kDone) was decided.
  void run_page(const HostAnswers& answers, std::string_view script,
                cef_runtime_style_t style = CEF_RUNTIME_STYLE_DEFAULT,
                std::vector<Preference> preferences = {}, Relaunch relaunch = {}) {
    // A test that installed its own close keeps it; otherwise the default force-closes every open
    // browser.
    if (!close) {
      close = [this] { close_all(/*force=*/1); };
    }
    // Every script ends with a navigation to kDone, which close_when_done waits for; "key f12",
    // for example, runs as "key f12; navigate " followed by kDone.
    const auto steps = parse_page_script(fmt::format("{}; navigate {}", script, kDone));
    // If the parser rejects the script, run_page returns here before any process starts.
    ASSERT_TRUE(steps.has_value()) << script;
    set_page_script(*steps);
    // Set before the window opens, because EscapeClient's constructor reads the answers to choose
    // which handlers it offers.
    hooks->answers = answers;
    // The hook only borrows the browser, so open keeps a reference of its own, which before_close
    // drops again.
    hooks->after_created = [this](cef_browser_t* b) {
      b->base.add_ref(&b->base);
      open.push_back(b);
    };
    hooks->before_close = [this](cef_browser_t* b) {
      // Removes the entry that matches the closing browser and drops its reference. Each is_same
      // call gets its own reference to b, since a C-API callee releases the struct arguments it
      // receives, as every handler here does.
      std::erase_if(open, [b](cef_browser_t* entry) {
        b->base.add_ref(&b->base);
        if (entry->is_same(entry, b) == 0) {
          return false;
        }
        drop(entry);
        return true;
      });
      // The loop ends only when the last browser, popups included, has closed, so every
      // before_close has run before shutdown.
      if (open.empty()) {
        cef_quit_message_loop();
      }
    };
    begin_process();
    // The preferences are captured by copy and set in order inside the app's callback, ahead of
    // open_window.
    auto* app = new TestApp([this, style, preferences] {
      for (const Preference& preference : preferences) {
        set_global_preference(preference);
      }
      open_window(style);
    });
    app->relaunch = std::move(relaunch);
    const cef_main_args_t args{};
    const cef_settings_t settings = default_settings();
    // If this ASSERT fails, run_page returns here, before the loop.
    ASSERT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 1);
    app->release();
    // The first check is posted before the loop starts and runs on the UI thread once the loop
    // does.
    close_when_done();
    cef_run_message_loop();
    cef_shutdown();
    // These three checks are the row's reference accounting: no shutdown report, no reference the
    // host still holds and no host object alive.
    EXPECT_TRUE(last_shutdown_report().empty());
    EXPECT_TRUE(held_host_references().empty());
    EXPECT_EQ(live_host_objects(), 0);
  }

  void open_window(cef_runtime_style_t style) {
    auto* client = new EscapeClient(hooks);
    auto* delegate = new StyleDelegate(style);
    cef_browser_settings_t settings{};
    settings.size = sizeof(settings);
    // The view is made with the client and delegate; the test then releases its own hold on both.
    cef_browser_view_t* view = cef_browser_view_create(client->pass(), Text(kPage).get(), &settings,
                                                       nullptr, nullptr, delegate->pass());
    client->release();
    delegate->release();
    // The view is added and shown only once the window exists. The window handle is kept for tests
    // that close the window the way a user would.
    window_hooks->created = [this, view](cef_window_t* window) {
      window->base.add_child_view(&window->base, &view->base);
      window->show(window);
      window_handle = desktop_handle(window->get_window_handle(window));
    };
    auto* window_delegate = new TestWindowDelegate(window_hooks);
    // The returned window is dropped at once; the created hook is the only place the window is
    // used.
    drop(cef_window_create_top_level(window_delegate->pass()));
    window_delegate->release();
  }

  void close_when_done() {
    // Checks the recorded requests on the UI thread and posts itself again until a request for
    // kDone shows up, then calls close once.
    post(
        TID_UI,
        [this] {
          const auto seen = requests();
          if (std::ranges::any_of(seen, [](const RequestRecord& r) { return r.url == kDone; })) {
            close();
          } else {
            close_when_done();
          }
        },
        1);
  }

  // Popups included, which the page may have opened.
  void close_all(int force) const {
    // Iterates a copy because closing can reach before_close, which erases from open.
    for (cef_browser_t* b : std::vector(open)) {
      cef_browser_host_t* host = b->get_host(b);
      host->close_browser(host, force);
      drop(host);
    }
  }

  std::shared_ptr<EscapeHooks> hooks = std::make_shared<EscapeHooks>();
  std::shared_ptr<WindowHooks> window_hooks = std::make_shared<WindowHooks>();
  std::vector<cef_browser_t*> open;  // the host's list of browsers (UI thread)
  // How the test ends the page once its script has run (UI thread); default: close_all(1).
  std::function<void()> close;
  // Set in the window's created hook; the beforeunload test passes it to request_window_close.
  std::uint64_t window_handle = 0;
};

// One step, and what it should report when the host sets no answers.
struct Row {
  const char* step;
  std::vector<std::string> escapes;  // without a handler
};

// Every way out, reached with no handler of the host's in the way.
const Row kWithoutHandlers[] = {
    {"key ctrl+o", {"file dialog (key ctrl+o)"}},
    {"key ctrl+s", {"file dialog (key ctrl+s)"}},
    {"key ctrl+p", {"print preview (key ctrl+p)"}},
    {"key ctrl+shift+p", {"print dialog (key ctrl+shift+p)"}},
    {"key f12", {"devtools (key f12)"}},
    {"key ctrl+shift+i", {"devtools (key ctrl+shift+i)"}},
    {"key ctrl+shift+j", {"devtools (key ctrl+shift+j)"}},
    {"key ctrl+shift+c", {"devtools (key ctrl+shift+c)"}},
    {"key ctrl+u", {"view-source (key ctrl+u)"}},
    {"key ctrl+n", {"new window (key ctrl+n)"}},
    {"key ctrl+t", {"new tab (key ctrl+t)"}},
    {"key ctrl+shift+n", {"incognito window (key ctrl+shift+n)"}},
    {"key ctrl+j", {"downloads page (key ctrl+j)"}},
    {"key ctrl+h", {"history page (key ctrl+h)"}},
    {"key ctrl+f", {"find bar (key ctrl+f)"}},
    {"key shift+escape", {"task manager (key shift+escape)"}},
    {"key f1", {"help page (key f1)"}},
    {"key alt+f", {"settings page (key alt+f)"}},
    {"key ctrl+c; key ctrl+shift+v; key ctrl+plus; key ctrl+0; key a", {}},
    {"command IDC_OPEN_FILE", {"file dialog (command IDC_OPEN_FILE)"}},
    {"command IDC_DEV_TOOLS", {"devtools (command IDC_DEV_TOOLS)"}},
    {"command IDC_MANAGE_EXTENSIONS", {"extensions page (command IDC_MANAGE_EXTENSIONS)"}},
    {"command IDC_BACK", {"back (command IDC_BACK)"}},
    {"command IDC_ZOOM_MINUS; command IDC_SELECT_ALL", {}},
    {"file-chooser", {"file dialog (page)"}},
    {"download https://files.example/tool.exe", {"download (page)"}},
    {"context-menu IDC_SAVE_PAGE", {"file dialog (context menu)"}},
    {"context-menu IDC_CONTENT_CONTEXT_INSPECTELEMENT", {"devtools (context menu)"}},
    {"context-menu IDC_CONTENT_CONTEXT_VIEWPAGESOURCE", {"view-source (context menu)"}},
    {"context-menu IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW", {"new window (context menu)"}},
    {"context-menu IDC_CONTENT_CONTEXT_COPY", {}},
    {"drop-file /home/someone/secret.txt", {"file: page (drop)"}},
    {"permission camera", {"permission prompt camera (page)"}},
    {"permission notifications", {"permission prompt notifications (page)"}},
    {"external mailto:someone@example.com", {"external protocol mailto: (page)"}},
    {"navigate file:///etc/passwd", {"file: page (page)"}},
    {"navigate chrome://settings", {"chrome: page (page)"}},
    {"navigate about:version", {"chrome: page (page)"}},
    {"navigate view-source:https://sign-in.example/", {"view-source: page (page)"}},
    {"navigate about:blank; navigate data:text/plain,x", {}},
    {"popup file:///C:/Windows/System32/", {"file: page (popup)"}},
    {"print", {"print preview (page)"}},
    {"relaunch", {"relaunch window (relaunch)"}},
};

// Fresh records and hooks for every row, so one row's events and escapes never reach the next;
// default answers leave only the life-span and request handlers on the client.
TEST_F(Escapes, EachWayOutIsReportedWithoutHandlers) {
  for (const Row& row : kWithoutHandlers) {
    SCOPED_TRACE(row.step);
    reset_records();
    hooks = std::make_shared<EscapeHooks>();
    run_page({}, row.step);
    // The rows that expect no escapes, such as the editing keys, the editing commands and the
    // about:blank and data: navigations, check that ordinary steps are not reported.
    EXPECT_EQ(sorted(escapes()), sorted(row.escapes));
  }
}

// Rows are aggregate-initialized in field order, so a preference row fills answers, escapes and
// style with empty braces to reach preferences.
struct Refusal {
  const char* step;
  const char* layer;  // what refuses it
  HostAnswers answers;
  std::vector<std::string> escapes = {};  // what still gets past that layer
  cef_runtime_style_t style = CEF_RUNTIME_STYLE_DEFAULT;
  std::vector<Preference> preferences = {};
};

using Keys = HostAnswers::Keys;
using Menu = HostAnswers::Menu;

// Some rows show what a layer leaves open: declining the file dialog, on_key_event for a reserved
// key, an accepted download, permission or own-menu pick, and on_protocol_execution each still
// expect an escape.
const Refusal kRefusals[] = {
    {"key ctrl+o", "on_pre_key_event", {.keys = Keys::swallow}},
    {"key ctrl+o", "on_chrome_command", {.refuse_commands = true}},
    {"key ctrl+o", "on_file_dialog cancels", {.file_dialog = Answer::refuse}},
    {"key ctrl+o", "on_file_dialog drops its callback", {.file_dialog = Answer::drop}},
    {"key ctrl+o",
     "on_file_dialog declines",
     {.file_dialog = Answer::decline},
     {"file dialog (key ctrl+o)"}},
    {"key ctrl+u", "on_key_event", {.keys = Keys::after_page}},
    {"key ctrl+n",
     "on_key_event, too late for a reserved key",
     {.keys = Keys::after_page},
     {"new window (key ctrl+n)"}},
    {"key ctrl+n", "on_pre_key_event", {.keys = Keys::swallow}},
    {"key f12", "on_chrome_command", {.refuse_commands = true}},
    {"key f12", "devtools.availability 2", {}, {}, {}, {{"devtools.availability", &two}}},
    {"key ctrl+p", "printing.enabled false", {}, {}, {}, {{"printing.enabled", &false_value}}},
    {"print", "printing.enabled false", {}, {}, {}, {{"printing.enabled", &false_value}}},
    {"command IDC_NEW_INCOGNITO_WINDOW", "on_chrome_command", {.refuse_commands = true}},
    {"file-chooser", "on_file_dialog cancels", {.file_dialog = Answer::refuse}},
    {"file-chooser", "on_file_dialog chooses a file", {.file_dialog = Answer::accept}},
    {"download https://files.example/tool.exe", "can_download", {.download = Answer::refuse}},
    {"download https://files.example/tool.exe",
     "on_download_updated cancels",
     {.cancel_download_update = true}},
    {"download https://files.example/tool.exe",
     "on_before_download drops its callback",
     {.download = Answer::drop}},
    {"download https://files.example/tool.exe",
     "on_before_download continues",
     {.download = Answer::accept},
     {"download (page)"}},
    {"download https://files.example/tool.exe",
     "download_restrictions 3",
     {},
     {},
     {},
     {{"download_restrictions", &three}}},
    {"context-menu IDC_SAVE_PAGE", "on_before_context_menu", {.menu = Menu::editing_only}},
    {"context-menu IDC_CONTENT_CONTEXT_COPY",
     "on_before_context_menu",
     {.menu = Menu::editing_only}},
    {"context-menu IDC_CONTENT_CONTEXT_INSPECTELEMENT",
     "on_chrome_command",
     {.refuse_commands = true}},
    {"context-menu IDC_CONTENT_CONTEXT_INSPECTELEMENT",
     "on_context_menu_command",
     {.menu = Menu::handle_commands}},
    {"context-menu IDC_SAVE_PAGE", "its own menu, cancelled", {.menu = Menu::own_menu}},
    {"context-menu IDC_SAVE_PAGE",
     "its own menu, dropped",
     {.menu = Menu::own_menu, .own_menu = Answer::drop}},
    {"context-menu IDC_SAVE_PAGE",
     "its own menu, which picks Back",
     {.menu = Menu::own_menu, .own_menu = Answer::accept},
     {"back (context menu)"}},
    {"drop-file /home/someone/secret.txt", "on_drag_enter", {.refuse_drags = true}},
    {"drop-file /home/someone/secret.txt", "on_before_browse", {.block_navigations = true}},
    {"permission camera", "media access answered none", {.permission = Answer::refuse}},
    {"permission microphone", "media access dropped", {.permission = Answer::drop}},
    {"permission geolocation", "prompt denied", {.permission = Answer::refuse}},
    {"permission clipboard", "prompt dropped", {.permission = Answer::drop}},
    {"permission camera",
     "media access granted",
     {.permission = Answer::accept},
     {"permission granted camera (page)"}},
    {"external mailto:someone@example.com", "on_before_browse", {.block_navigations = true}},
    {"external ms-settings:",
     "on_protocol_execution, which cannot refuse",
     {},
     {"external protocol ms-settings: (page)"}},
    {"navigate file:///etc/passwd", "on_before_browse", {.block_navigations = true}},
    {"popup chrome://downloads", "on_before_browse", {.block_navigations = true}},
    // Alloy style has no Chrome UI, and its defaults refuse downloads, permissions and the OS.
    {"key ctrl+o; command IDC_DEV_TOOLS; context-menu IDC_SAVE_PAGE",
     "Alloy style",
     {},
     {},
     CEF_RUNTIME_STYLE_ALLOY},
    {"download https://files.example/tool.exe; permission camera; external mailto:x@example.com",
     "Alloy style",
     {},
     {},
     CEF_RUNTIME_STYLE_ALLOY},
    {"file-chooser; navigate file:///etc/passwd; print",
     "Alloy style, which still has these",
     {},
     {"file dialog (page)", "file: page (page)", "print dialog (page)"},
     CEF_RUNTIME_STYLE_ALLOY},
};

TEST_F(Escapes, EachLayerOfTheHostRefusesOnItsOwn) {
  for (const Refusal& row : kRefusals) {
    // The trace names both the step and the layer, since several rows share a step.
    SCOPED_TRACE(fmt::format("{} refused by {}", row.step, row.layer));
    reset_records();
    hooks = std::make_shared<EscapeHooks>();
    // Uses fresh state per row as above; relaunch keeps its default.
    run_page(row.answers, row.step, row.style, row.preferences);
    EXPECT_EQ(sorted(escapes()), sorted(row.escapes));
    // Also requires that no fault was recorded, and shows the first fault when there is one.
    EXPECT_TRUE(faults().empty()) << (faults().empty() ? "" : faults().front());
  }
}

TEST_F(Escapes, RelaunchHandledByTheHostOpensNothing) {
  std::vector<std::string> seen;
  // The relaunch hook returns 1 and records the program and whether the command line is read-only;
  // two entries mean the hook ran exactly once.
  run_page({}, "relaunch", CEF_RUNTIME_STYLE_DEFAULT, {}, [&seen](cef_command_line_t* line) {
    seen.push_back(from_userfree(line->get_program(line)));
    seen.push_back(std::to_string(line->is_read_only(line)));
    return 1;
  });
  EXPECT_TRUE(escapes().empty());
  ASSERT_EQ(seen.size(), 2u);
  // The command line the host is given is read-only.
  EXPECT_EQ(seen[1], "1");
}

// The page's beforeunload handler asks whenever the browser closes in a way that runs unload
// handlers; a forced close skips it, and the dialog never holds a close up.
struct UnloadCase {
  const char* name;
  Answer answer;
  // window goes through request_window_close and the window's can_close, close_browser is
  // close_all(0), and forced is close_all(1).
  enum class Close { window, close_browser, forced } close;
  std::vector<std::string> escapes;
  std::vector<std::string> events;
  bool page_stays = false;  // then the test forces the close
};

TEST_F(Escapes, BeforeUnloadAsksWhenAPageGoesUnlessForced) {
  using Close = UnloadCase::Close;
  const UnloadCase cases[] = {
      {"no handler, the user closes the window",
       Answer::none,
       Close::window,
       {"beforeunload dialog (close)"},
       {}},
      {"no handler, close_browser(0)",
       Answer::none,
       Close::close_browser,
       {"beforeunload dialog (close)"},
       {}},
      {"the host lets the page go",
       Answer::accept,
       Close::window,
       {},
       {"on_before_unload_dialog", "on_dialog_closed"}},
      {"the host declines: the framework's dialog",
       Answer::decline,
       Close::close_browser,
       {"beforeunload dialog (close)"},
       {"on_before_unload_dialog", "on_dialog_closed"}},
      {"the host keeps the page",
       Answer::refuse,
       Close::close_browser,
       {},
       {"on_before_unload_dialog", "on_dialog_closed"},
       true},
      {"the host drops the callback: kept",
       Answer::drop,
       Close::window,
       {},
       {"on_before_unload_dialog", "on_dialog_closed"},
       true},
      {"a forced close does not ask", Answer::accept, Close::forced, {}, {}},
  };
  for (const UnloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records();
    // Fresh hooks and window hooks for every case, since can_close is set again below.
    hooks = std::make_shared<EscapeHooks>();
    window_hooks = std::make_shared<WindowHooks>();
    // The window's close answer comes from try_close_browser on the first browser, which is the
    // path the Close::window cases take.
    window_hooks->can_close = [this](cef_window_t*) {
      cef_browser_host_t* host = open.front()->get_host(open.front());
      const int answer = host->try_close_browser(host);
      drop(host);
      return answer;
    };
    // c is captured by reference; this is safe because close is reset right after run_page, within
    // the same iteration.
    close = [this, &c] {
      switch (c.close) {
        case Close::window:
          request_window_close(window_handle);
          break;
        case Close::close_browser:
          close_all(0);
          break;
        case Close::forced:
          close_all(1);
          break;
      }
      if (c.page_stays) {
        // The host's answer came inside the close: the page is still there afterwards.
        post(TID_UI, [this] {
          EXPECT_FALSE(browsers().at(0).closed);
          // Forcing the close lets the loop end, since it would otherwise wait on the page that
          // stayed.
          close_all(1);
        });
      }
    };
    run_page({.unload = c.answer}, "beforeunload");
    // Cleared so that nothing holds this iteration's c after it ends.
    close = nullptr;
    // Unlike the row tests, these lists are compared in order.
    EXPECT_EQ(escapes(), c.escapes);
    EXPECT_EQ(hooks->events->list(), c.events);
    // Every case ends with the browser closed, including the cases where the page stayed at first.
    EXPECT_TRUE(browsers().at(0).closed);
  }
}

// The event a key press reaches the keyboard handler with, as the framework fills it.
TEST_F(Escapes, KeyEventsCarryModifiersAndVirtualKeyCodes) {
  struct Key {
    const char* name;
    uint32_t modifiers;
    int windows_key_code;
    char16_t character;
    char16_t unmodified_character;
  };
  constexpr uint32_t kCtrl = EVENTFLAG_CONTROL_DOWN;
  constexpr uint32_t kShift = EVENTFLAG_SHIFT_DOWN;
  const Key keys[] = {
      {"ctrl+o", kCtrl, 'O', 0x0F, u'o'},
      {"ctrl+shift+i", kCtrl | kShift, 'I', 0x09, u'I'},
      {"f12", 0, 0x7B, 0, 0},
      {"shift+escape", kShift, 0x1B, 0x1B, 0x1B},
      {"alt+f", EVENTFLAG_ALT_DOWN, 'F', u'f', u'f'},
      {"ctrl+plus", kCtrl, 0xBB, 0, u'='},
      {"ctrl+0", kCtrl, '0', 0, u'0'},
      {"a", 0, 'A', u'a', u'a'},
  };
  std::string script;
  for (const Key& key : keys) {
    script += fmt::format("key {}; ", key.name);
  }
  // Drops the trailing "; ", so the script ends in a key step; "key a; " becomes "key a".
  script.resize(script.size() - 2);
  // swallow installs the keyboard handler, whose on_pre_key_event records every key, and it also
  // keeps the shortcuts among these keys from being reported.
  run_page({.keys = HostAnswers::Keys::swallow}, script);
  // One recorded event per key, in script order, each a raw key-down with the exact modifiers and
  // codes listed above.
  ASSERT_EQ(hooks->key_events.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].name);
    const cef_key_event_t& event = hooks->key_events[i];
    EXPECT_EQ(event.size, sizeof(cef_key_event_t));
    EXPECT_EQ(event.type, KEYEVENT_RAWKEYDOWN);
    EXPECT_EQ(event.modifiers, keys[i].modifiers);
    EXPECT_EQ(event.windows_key_code, keys[i].windows_key_code);
    EXPECT_EQ(event.character, keys[i].character);
    EXPECT_EQ(event.unmodified_character, keys[i].unmodified_character);
    EXPECT_EQ(event.focus_on_editable_field, 0);
  }
  EXPECT_TRUE(escapes().empty());
}

// The host asks which way something came: the DevTools popup and the OS hand-over are heard
// before the escape, and what the handlers are handed is what the page asked for.
TEST_F(Escapes, HandlersHearWhatThePageAskedFor) {
  // Several layers in one run. f12 still reaches DevTools because no keyboard or command handler
  // is installed, yet the life-span handler hears its popup first. The download is cancelled, the
  // drag refused and the permissions refused, and allow_os_execution lets tel: through to the OS.
  run_page({.cancel_download_update = true,
            .refuse_drags = true,
            .permission = Answer::refuse,
            .allow_os_execution = true},
           "key f12; download https://files.example/dl/report.pdf?x=1; "
           "drop-file /home/someone/my notes.txt; permission camera; permission midi; "
           "external tel:+15551234");
  // Events come in step order: the camera request arrives through the media-access callback and
  // midi through the permission prompt, both with the page's origin.
  EXPECT_EQ(hooks->events->list(),
            (std::vector<std::string>{"on_before_dev_tools_popup",
                                      "on_download_updated https://files.example/dl/report.pdf?x=1",
                                      "on_drag_enter 1 file /home/someone/my notes.txt",
                                      "media access from https://sign-in.example",
                                      "permission prompt from https://sign-in.example",
                                      "on_protocol_execution tel:+15551234"}));
  // Only the two steps that no installed layer refuses are reported.
  EXPECT_EQ(escapes(),
            (std::vector<std::string>{"devtools (key f12)", "external protocol tel: (page)"}));
}

TEST(PageScript, EscapeSteps) {
  struct Case {
    const char* text;
    ScriptStep::Kind kind;
    const char* argument;
    int delay_ms = 0;
  };
  using Kind = ScriptStep::Kind;
  const Case good[] = {
      {"key ctrl+shift+i", Kind::key, "ctrl+shift+i"},
      {"key f12 @20", Kind::key, "f12", 20},
      {"command IDC_OPEN_FILE", Kind::command, "IDC_OPEN_FILE"},
      {"file-chooser", Kind::file_chooser, ""},
      {"download https://x.example/a.exe", Kind::download, "https://x.example/a.exe"},
      {"context-menu IDC_CONTENT_CONTEXT_COPY", Kind::context_menu, "IDC_CONTENT_CONTEXT_COPY"},
      {"drop-file /tmp/a b.txt", Kind::drop_file, "/tmp/a b.txt"},
      {"permission camera", Kind::permission, "camera"},
      {"external mailto:a@b.example", Kind::external, "mailto:a@b.example"},
      {"external mailto:a@b.example @5", Kind::external, "mailto:a@b.example", 5},
      {"print@7", Kind::print, "", 7},
      {"beforeunload", Kind::beforeunload, ""},
      {"relaunch", Kind::relaunch, ""},
      {"click button#submit", Kind::click, "button#submit"},
  };
  // Each good text parses to exactly one step. Its argument lands in the step's url field, and an
  // optional "@n" suffix, with or without a space before it, sets delay_ms.
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    const auto steps = parse_page_script(c.text);
    ASSERT_TRUE(steps.has_value());
    ASSERT_EQ(steps->size(), 1u);
    EXPECT_EQ((*steps)[0].kind, c.kind);
    EXPECT_EQ((*steps)[0].url, c.argument);
    EXPECT_EQ((*steps)[0].delay_ms, c.delay_ms);
  }
  // Rejected inputs include missing or extra arguments, unknown or mis-cased key names, a repeated
  // modifier, unknown command names, schemeless externals and a non-numeric delay.
  for (const char* bad : {"key",
                          "key ctrl+",
                          "key ctrl+ctrl+o",
                          "key hyper+o",
                          "key Ctrl+O",
                          "key f13",
                          "command",
                          "command IDC_NOT_A_COMMAND",
                          "file-chooser /tmp",
                          "download",
                          "context-menu IDC_OPEN_FILE",
                          "context-menu",
                          "drop-file",
                          "permission",
                          "permission x",
                          "external",
                          "external no-scheme",
                          "external :x",
                          "print now",
                          "beforeunload x",
                          "relaunch --x",
                          "click",
                          "key f12 @x"}) {
    EXPECT_FALSE(parse_page_script(bad).has_value()) << bad;
  }
}

// Command ids are the stand-in's own; a host must map every name it uses.
TEST(CommandIds, EveryKnownNameHasItsOwnIdOutsideTheFrameworksMenuIds) {
  // The first eighteen are the names is_editing_command maps; the rest are commands that the
  // escape rows and hosts may name.
  const char* names[] = {"IDC_UNDO",
                         "IDC_REDO",
                         "IDC_CUT",
                         "IDC_COPY",
                         "IDC_PASTE",
                         "IDC_PASTE_AND_MATCH_STYLE",
                         "IDC_SELECT_ALL",
                         "IDC_ZOOM_PLUS",
                         "IDC_ZOOM_MINUS",
                         "IDC_ZOOM_NORMAL",
                         "IDC_CONTENT_CONTEXT_UNDO",
                         "IDC_CONTENT_CONTEXT_REDO",
                         "IDC_CONTENT_CONTEXT_CUT",
                         "IDC_CONTENT_CONTEXT_COPY",
                         "IDC_CONTENT_CONTEXT_PASTE",
                         "IDC_CONTENT_CONTEXT_PASTE_AND_MATCH_STYLE",
                         "IDC_CONTENT_CONTEXT_DELETE",
                         "IDC_CONTENT_CONTEXT_SELECTALL",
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
                         "IDC_CONTENT_CONTEXT_INSPECTELEMENT",
                         "IDC_CONTENT_CONTEXT_SAVELINKAS",
                         "IDC_CONTENT_CONTEXT_OPENLINKNEWWINDOW",
                         "IDC_CONTENT_CONTEXT_VIEWPAGESOURCE",
                         "IDC_CONTENT_CONTEXT_VIEWFRAMESOURCE",
                         "IDC_CONTENT_CONTEXT_SAVEIMAGEAS",
                         "IDC_CONTENT_CONTEXT_OPENLINKNEWTAB",
                         "IDC_CONTENT_CONTEXT_OPENLINKOFFTHERECORD",
                         "IDC_CONTENT_CONTEXT_SEARCHWEBFOR",
                         "IDC_RELOAD",
                         "IDC_BACK",
                         "IDC_FORWARD"};
  std::vector<int> ids;
  for (const char* name : names) {
    const int id = cef_id_for_command_id_name(name);
    // Each id must be mapped and must lie outside both framework menu-id ranges checked here, so a
    // command id cannot be taken for a menu item id.
    EXPECT_FALSE(id == -1 || (id >= MENU_ID_BACK && id <= MENU_ID_CUSTOM_LAST) ||
                 (id >= MENU_ID_USER_FIRST && id <= MENU_ID_USER_LAST))
        << name << " " << id;
    ids.push_back(id);
  }
  // Sorting puts equal ids next to each other, so when adjacent_find finds none, every name has a
  // distinct id.
  std::ranges::sort(ids);
  EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
  EXPECT_EQ(cef_id_for_command_id_name("IDC_NOT_A_COMMAND"), -1);
  // Names are matched with case counted, so the lower-case spelling is unknown.
  EXPECT_EQ(cef_id_for_command_id_name("idc_open_file"), -1);
}

// A browser view is of the style its delegate chose, Chrome's unless it asked for Alloy; an
// Alloy style window takes no Chrome style view.
TEST_F(Escapes, RuntimeStyleIsTheDelegatesChoice) {
  std::vector<cef_runtime_style_t> styles;
  start([&styles] {
    cef_browser_settings_t settings{};
    settings.size = sizeof(settings);
    for (cef_runtime_style_t asked :
         {CEF_RUNTIME_STYLE_DEFAULT, CEF_RUNTIME_STYLE_CHROME, CEF_RUNTIME_STYLE_ALLOY}) {
      // Each delegate asks for one style and the view reports what it got; the expected list shows
      // DEFAULT coming back as CHROME.
      auto* delegate = new StyleDelegate(asked);
      cef_browser_view_t* view =
          cef_browser_view_create(nullptr, nullptr, &settings, nullptr, nullptr, delegate->pass());
      delegate->release();
      styles.push_back(view->get_runtime_style(view));
      drop(view);
    }
    // A view with no delegate gets Chrome style; it is then offered to a window whose delegate
    // asks for Alloy.
    cef_browser_view_t* chrome_view =
        cef_browser_view_create(nullptr, nullptr, &settings, nullptr, nullptr, nullptr);
    auto* window_delegate = new TestWindowDelegate(std::make_shared<WindowHooks>());
    window_delegate->c()->get_window_runtime_style = [](cef_window_delegate_t*) {
      return CEF_RUNTIME_STYLE_ALLOY;
    };
    cef_window_t* window = cef_window_create_top_level(window_delegate->pass());
    window_delegate->release();
    window->base.add_child_view(&window->base, &chrome_view->base);
    // The window turns the view away: it has no children afterwards, and one fault is recorded.
    EXPECT_EQ(window->base.get_child_view_count(&window->base), 0u);
    window->close(window);
    drop(window);
    // The loop is quit from inside the callback, after the window has been closed and dropped.
    cef_quit_message_loop();
  });
  cef_run_message_loop();
  EXPECT_EQ(styles,
            (std::vector<cef_runtime_style_t>{CEF_RUNTIME_STYLE_CHROME, CEF_RUNTIME_STYLE_CHROME,
                                              CEF_RUNTIME_STYLE_ALLOY}));
  ASSERT_EQ(faults().size(), 1u);
  // Only the fault's start and end are checked; the view's number between them is not.
  EXPECT_TRUE(faults()[0].starts_with("Chrome style cef_browser_view_t #")) << faults()[0];
  EXPECT_TRUE(faults()[0].ends_with(" added to an Alloy style window")) << faults()[0];
  // The expected fault is cleared so that later checks in the fixture do not see it.
  reset_records();
}

}  // namespace
}  // namespace vt::standin::testing
