/*
 * Runs a script of page actions in a browser. The steps come from set_page_script or, on first
 * use, from the VT_STANDIN_SCRIPT variable, which parse_page_script and parse_step check item by
 * item against the kVerbs table. start_page_script copies the current steps into one shared
 * vector. run_script_step posts a single step with its delay, runs it, then posts the next, so
 * each delay counts from when the previous step ran. The chain stops at the end of the steps or
 * once the browser is no longer open.
 */
#include "page_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "accelerators.h"
#include "affordance.h"
#include "chrome_commands.h"
#include "context.h"
#include "engine.h"
#include "process_arguments.h"
#include "records.h"
#include "request.h"
#include "request_decision.h"
#include "threads.h"

namespace vt::standin {
namespace {

// Shared by current_script and set_page_script; the mutex guards steps for both.
struct PageScript {
  std::mutex mutex;
  std::optional<std::vector<ScriptStep>> steps;  // nullopt: not read from the environment yet
};

PageScript& page_script() {
  // Allocated once and never deleted, so it is never destroyed at exit.
  static auto* instance = new PageScript;
  return *instance;
}

std::vector<ScriptStep> current_script() {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
  // emplace first leaves an empty script in place, so the variable is read at most once and an
  // unset or malformed one makes the page do nothing; after set_page_script it is never read.
  if (!script.steps) {
    script.steps.emplace();
    if (const char* text = std::getenv("VT_STANDIN_SCRIPT"); text != nullptr) {
      if (auto parsed = parse_page_script(text)) {
        script.steps = std::move(*parsed);
      } else {
        report_fault("VT_STANDIN_SCRIPT is malformed; the page does nothing");
      }
    }
  }
  // A copy: scripts already running keep the steps they started with.
  return *script.steps;
}

// The page asks for a popup; an allowed one navigates like any other browser.
void open_popup(const Ref<Browser>& opener, std::string url) {
  // An empty Ref from create_popup loads nothing; url is moved only after create_popup has used
  // it.
  if (Ref<Browser> popup = create_popup(opener, url)) {
    popup->load(std::move(url));
  }
}

// Read through volatile, so that no optimiser can know it is null and drop the store below as
// undefined behaviour: the crash happens in every build type.
volatile int* volatile g_nowhere = nullptr;

// Out of line, so that the crash has a frame of its own; a real fault in sanitizer builds too.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void crash_on_purpose() {
  volatile int* nowhere = g_nowhere;
  *nowhere = 1;
}

void run_script_step(Ref<Browser> browser, std::shared_ptr<const std::vector<ScriptStep>> steps,
                     std::size_t index) {
  if (index >= steps->size()) {
    return;
  }
  const int delay = std::max((*steps)[index].delay_ms, 0);
  post_closure(
      TID_UI,
      [browser, steps, index] {
        // A browser that left the open state while the step waited ends the script, together with
        // all later steps.
        if (browser->state() != Browser::State::open) {
          return;
        }
        const ScriptStep& step = (*steps)[index];
        switch (step.kind) {
          case ScriptStep::Kind::navigate:
            browser->load(step.url);
            break;
          case ScriptStep::Kind::request:
            decide_request(browser, make<Request>(step.url, "GET", RT_SUB_RESOURCE),
                           /*is_navigation=*/false, {});
            break;
          case ScriptStep::Kind::fetch:
            engine().fetch(browser, step.url);
            break;
          case ScriptStep::Kind::popup:
            open_popup(browser, step.url);
            break;
          case ScriptStep::Kind::late_request:
            browser->add_late_request(step.url);
            break;
          case ScriptStep::Kind::crash:
            crash_on_purpose();
            break;
          case ScriptStep::Kind::close_popup:
            if (Ref<Browser> popup = browser->newest_open_popup()) {
              popup->close(false);
            }
            break;
          case ScriptStep::Kind::close_window:
            engine().user_closes(browser);
            break;
          case ScriptStep::Kind::key:
            press_key(browser, step.url);
            break;
          case ScriptStep::Kind::command:
            run_command(browser, step.url, "command " + step.url);
            break;
          case ScriptStep::Kind::file_chooser:
            open_file_chooser(browser, FileDialogMode::open, "page");
            break;
          case ScriptStep::Kind::download:
            start_download(browser, step.url, "page");
            break;
          case ScriptStep::Kind::context_menu:
            choose_context_menu_item(browser, step.url);
            break;
          case ScriptStep::Kind::drop_file:
            drop_file(browser, step.url);
            break;
          case ScriptStep::Kind::permission:
            request_permission(browser, step.url, "page");
            break;
          case ScriptStep::Kind::external:
            // Loads like navigate; the verb differs only in parsing, where has_scheme checks the
            // argument.
            browser->load(step.url);
            break;
          case ScriptStep::Kind::print:
            print_page(browser, "page");
            break;
          case ScriptStep::Kind::beforeunload:
            browser->add_unload_handler();
            break;
          case ScriptStep::Kind::relaunch:
            relaunch(Context::get().global_command_line()->data().to_argv(), current_directory());
            break;
          case ScriptStep::Kind::click:
            engine().click(browser, step.url);
            break;
        }
        // Runs after the action even if that action closed the browser; in that case the next
        // closure's state check ends the chain, not this line.
        run_script_step(browser, steps, index + 1);
      },
      std::chrono::milliseconds(delay));
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// A URL's scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
bool has_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url.front()))) {
    return false;
  }
  return std::ranges::all_of(url.substr(0, colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// none forbids an argument, required forbids an empty one, optional takes either.
enum class Argument { none, required, optional };

struct Verb {
  std::string_view name;
  ScriptStep::Kind kind;
  Argument argument;
  // Checked last, on the trimmed argument; nullptr accepts any argument the Argument rule allows.
  bool (*valid)(std::string_view argument) = nullptr;
};

// Matched by exact, case-sensitive name in a linear search, so the first entry with a given name
// wins.
constexpr Verb kVerbs[] = {
    {"navigate", ScriptStep::Kind::navigate, Argument::required},
    {"request", ScriptStep::Kind::request, Argument::required},
    {"fetch", ScriptStep::Kind::fetch, Argument::optional},
    {"popup", ScriptStep::Kind::popup, Argument::required},
    {"close-popup", ScriptStep::Kind::close_popup, Argument::none},
    {"close-window", ScriptStep::Kind::close_window, Argument::none},
    {"late-request", ScriptStep::Kind::late_request, Argument::required},
    {"crash", ScriptStep::Kind::crash, Argument::none},
    {"key", ScriptStep::Kind::key, Argument::required,
     [](std::string_view key) { return parse_key(key).has_value(); }},
    {"command", ScriptStep::Kind::command, Argument::required,
     [](std::string_view name) { return find_command(name) != nullptr; }},
    {"file-chooser", ScriptStep::Kind::file_chooser, Argument::none},
    {"download", ScriptStep::Kind::download, Argument::required},
    {"context-menu", ScriptStep::Kind::context_menu, Argument::required, &in_default_context_menu},
    {"drop-file", ScriptStep::Kind::drop_file, Argument::required},
    {"permission", ScriptStep::Kind::permission, Argument::required, &is_permission_kind},
    {"external", ScriptStep::Kind::external, Argument::required, &has_scheme},
    {"print", ScriptStep::Kind::print, Argument::none},
    {"beforeunload", ScriptStep::Kind::beforeunload, Argument::none},
    {"relaunch", ScriptStep::Kind::relaunch, Argument::none},
    {"click", ScriptStep::Kind::click, Argument::required},
};

// "<verb> [<argument>] [@<ms>]". The delay's '@' follows a blank (or the bare verb), so that an
// argument may hold one of its own ("external mailto:someone@example.com").
std::optional<ScriptStep> parse_step(std::string_view item) {
  ScriptStep step;
  // The last '@' marks the delay only if a blank precedes it or no blank comes before it. "popup
  // x@y @200" gives delay 200 and item "popup x@y". In "popup x@y" the '@' follows 'x' after a
  // blank, so it stays in the argument. "crash@50" has no blank, giving delay 50 and item "crash".
  const auto at = item.rfind('@');
  const bool after_blank = at != std::string_view::npos && at > 0 && is_blank(item[at - 1]);
  const bool after_bare_verb = at != std::string_view::npos && item.find_first_of(" \t") > at;
  if (after_blank || after_bare_verb) {
    const std::string_view ms = trim(item.substr(at + 1));
    int value = 0;
    const auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), value);
    // The remainder must be exactly a non-negative int: "crash @", "crash @5ms", "crash @-1" and
    // values beyond int all reject the item.
    if (error != std::errc{} || end != ms.data() + ms.size() || value < 0) {
      return std::nullopt;
    }
    step.delay_ms = value;
    item = trim(item.substr(0, at));
  }
  const auto blank = item.find_first_of(" \t");
  const std::string_view name = item.substr(0, blank);
  const std::string_view argument =
      blank == std::string_view::npos ? std::string_view{} : trim(item.substr(blank + 1));
  const auto verb = std::ranges::find(kVerbs, name, &Verb::name);
  if (verb == std::end(kVerbs) || (verb->argument == Argument::none && !argument.empty()) ||
      (verb->argument == Argument::required && argument.empty()) ||
      (verb->valid != nullptr && !verb->valid(argument))) {
    return std::nullopt;
  }
  step.kind = verb->kind;
  // url carries the argument of every kind, including a key, command, permission or menu item
  // name.
  step.url = std::string(argument);
  return step;
}

}  // namespace

void start_page_script(const Ref<Browser>& browser) {
  if (browser->popup() || !browser->take_script_start()) {
    return;
  }
  // Fixed for this browser's run; the one shared_ptr keeps it alive across all posted steps.
  auto steps = std::make_shared<const std::vector<ScriptStep>>(current_script());
  run_script_step(browser, std::move(steps), 0);
}

void set_page_script(std::vector<ScriptStep> steps) {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
  // Replaces any script, including one read from the environment, and keeps the environment from
  // being read afterwards.
  script.steps = std::move(steps);
}

std::optional<std::vector<ScriptStep>> parse_page_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  while (!text.empty()) {
    const auto semicolon = text.find(';');
    const std::string_view item = trim(text.substr(0, semicolon));
    text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    // Blank items, as in "a;;b" or after a trailing ';', are skipped, so an empty or all-blank
    // text gives an empty script, not a failure.
    if (item.empty()) {
      continue;
    }
    std::optional<ScriptStep> step = parse_step(item);
    if (!step) {
      // One bad item discards the whole script; current_script then reports it and runs nothing.
      return std::nullopt;
    }
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace vt::standin
