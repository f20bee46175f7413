// The page script's click: a person's mouse click, through Chromium's input pipeline, so that
// the page gets a user gesture (what beforeunload dialogs, file choosers, downloads and
// external protocols ask for). The element is found by the page itself, once it has loaded and
// has it.
#include <fmt/core.h>

#include <string_view>

#include "chromium_affordances.h"
#include "records.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

// Documents that may go before the element is found: each attempt ends only when its document
// went away (the page navigated), so a page that keeps navigating is not waited for forever.
constexpr int kClickAttempts = 8;

// Waits for the page to have loaded (a navigation started earlier stops its parser) and for
// the element, brings it into view and answers its centre in the viewport's CSS pixels, where
// Input.dispatchMouseEvent clicks.
constexpr std::string_view kFindElement = R"js((async (selector) => {
  if (document.readyState !== 'complete') {
    await new Promise((resolve) => addEventListener('load', resolve, {once: true}));
  }
  const find = () => document.querySelector(selector);
  const element = find() ?? await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const found = find();
      if (found) {
        observer.disconnect();
        resolve(found);
      }
    });
    observer.observe(document, {childList: true, subtree: true, attributes: true});
  });
  element.scrollIntoView({block: 'center', inline: 'center'});
  const box = element.getBoundingClientRect();
  return {x: box.left + box.width / 2, y: box.top + box.height / 2};
}))js";

void press_and_release(const std::string& session_id, double x, double y) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  for (const auto& [type, buttons] :
       {std::pair{"mousePressed", 1}, std::pair{"mouseReleased", 0}}) {
    state.send("Input.dispatchMouseEvent",
               {{"type", type},
                {"x", x},
                {"y", y},
                {"button", "left"},
                {"buttons", buttons},
                {"clickCount", 1}},
               session_id);
  }
}

void find_and_click(Ref<Browser> browser, std::string selector, int attempts_left) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  const std::string target = state.target_of(*browser);
  if (target.empty() || browser->state() != Browser::State::open) {
    return;
  }
  const std::string session_id = state.targets[target].session_id;
  state.send(
      "Runtime.evaluate",
      {{"expression", fmt::format("{}({})", kFindElement, Json(selector).dump())},
       {"awaitPromise", true},
       {"returnByValue", true}},
      session_id,
      [browser, selector, session_id, attempts_left](const Json* result, const std::string&) {
        if (result != nullptr && result->contains("exceptionDetails")) {
          report_fault(fmt::format("click step: no element can match '{}'", selector));
          return;
        }
        const Json centre = result != nullptr && result->contains("result")
                                ? (*result)["result"].value("value", Json())
                                : Json();
        if (!centre.is_object() || !centre.contains("x") || !centre.contains("y")) {
          // The document went away before it had the element: the next one may have it.
          if (attempts_left > 1) {
            find_and_click(browser, selector, attempts_left - 1);
          } else if (browser->state() == Browser::State::open) {
            report_fault(fmt::format("click step: no page showed '{}'", selector));
          }
          return;
        }
        if (tracing()) {
          fmt::print(stderr, "vt-standin: chromium: clicked {}\n", selector);
        }
        press_and_release(session_id, centre.value("x", 0.0), centre.value("y", 0.0));
      });
}

}  // namespace

void click_in_page(const Ref<Browser>& browser, std::string selector) {
  find_and_click(browser, std::move(selector), kClickAttempts);
}

}  // namespace vt::standin
