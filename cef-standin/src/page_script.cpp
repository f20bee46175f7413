#include "page_script.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine.h"
#include "records.h"
#include "request.h"
#include "request_decision.h"
#include "threads.h"

namespace vt::standin {
namespace {

struct PageScript {
  std::mutex mutex;
  std::optional<std::vector<ScriptStep>> steps;  // nullopt: not read from the environment yet
};

PageScript& page_script() {
  static auto* instance = new PageScript;
  return *instance;
}

std::vector<ScriptStep> current_script() {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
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
  return *script.steps;
}

// The page asks for a popup; an allowed one navigates like any other browser.
void open_popup(const Ref<Browser>& opener, std::string url) {
  if (Ref<Browser> popup = create_popup(opener, url)) {
    popup->load(std::move(url));
  }
}

// Out of line, so that the crash has a frame of its own; a real fault in sanitizer builds too.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void crash_on_purpose() {
  volatile int* nowhere = nullptr;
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
        }
        run_script_step(browser, steps, index + 1);
      },
      std::chrono::milliseconds(delay));
}

}  // namespace

void start_page_script(const Ref<Browser>& browser) {
  if (browser->popup() || !browser->take_script_start()) {
    return;
  }
  auto steps = std::make_shared<const std::vector<ScriptStep>>(current_script());
  run_script_step(browser, std::move(steps), 0);
}

void set_page_script(std::vector<ScriptStep> steps) {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
  script.steps = std::move(steps);
}

std::optional<std::vector<ScriptStep>> parse_page_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
      s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
      s.remove_suffix(1);
    return s;
  };
  while (!text.empty()) {
    const auto semicolon = text.find(';');
    std::string_view item = trim(text.substr(0, semicolon));
    text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    if (item.empty()) {
      continue;
    }
    ScriptStep step;
    if (const auto at = item.rfind('@'); at != std::string_view::npos) {
      const std::string_view ms = trim(item.substr(at + 1));
      int value = 0;
      const auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), value);
      if (error != std::errc{} || end != ms.data() + ms.size() || value < 0) {
        return std::nullopt;
      }
      step.delay_ms = value;
      item = trim(item.substr(0, at));
    }
    const auto space = item.find(' ');
    const std::string_view verb = item.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : trim(item.substr(space + 1));
    if (verb == "navigate" || verb == "request" || verb == "popup" || verb == "late-request") {
      if (argument.empty()) {
        return std::nullopt;
      }
      step.kind = verb == "navigate"       ? ScriptStep::Kind::navigate
                  : verb == "request"      ? ScriptStep::Kind::request
                  : verb == "late-request" ? ScriptStep::Kind::late_request
                                           : ScriptStep::Kind::popup;
      step.url = std::string(argument);
    } else if (verb == "close-popup" && argument.empty()) {
      step.kind = ScriptStep::Kind::close_popup;
    } else if (verb == "fetch") {
      step.kind = ScriptStep::Kind::fetch;
      step.url = std::string(argument);
    } else if (verb == "close-window" && argument.empty()) {
      step.kind = ScriptStep::Kind::close_window;
    } else if (verb == "crash" && argument.empty()) {
      step.kind = ScriptStep::Kind::crash;
    } else {
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace vt::standin
