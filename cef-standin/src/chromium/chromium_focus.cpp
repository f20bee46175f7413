// The main window's focus, read back from its page. The question comes from the host's UI
// thread while the reader thread handles replies, so the caller waits without holding the
// engine's lock, and not for long: a late or failed answer gives the last one the page gave.
#include <algorithm>
#include <condition_variable>
#include <memory>

#include "chromium_engine_state.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

// Long enough for a page that is busy for a moment, short enough for a UI thread.
constexpr std::chrono::milliseconds kFocusAnswerWait{250};

struct FocusAnswer {
  std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  std::optional<bool> focused;
};

}  // namespace

bool chromium_reads_focus() {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  return state.cdp && state.launch && !state.launch->headless();
}

std::optional<bool> chromium_window_focus(int browser_id) {
  auto& state = chromium_state();
  auto answer = std::make_shared<FocusAnswer>();
  {
    std::lock_guard lock(state.mutex);
    if (!state.cdp || !state.launch || state.launch->headless()) {
      return std::nullopt;
    }
    const auto target = std::ranges::find_if(state.targets, [&](const auto& entry) {
      return entry.second.browser && entry.second.browser->identifier() == browser_id;
    });
    if (target == state.targets.end()) {
      return false;
    }
    if (state.cdp->on_reader_thread()) {
      return state.main_focused;
    }
    state.send("Runtime.evaluate", {{"expression", "document.hasFocus()"}, {"returnByValue", true}},
               target->second.session_id, [answer](const Json* result, const std::string&) {
                 std::lock_guard answer_lock(answer->mutex);
                 answer->done = true;
                 if (result != nullptr && result->contains("result") &&
                     (*result)["result"].value("type", "") == "boolean") {
                   answer->focused = (*result)["result"].value("value", false);
                 }
                 answer->arrived.notify_all();
               });
  }
  std::optional<bool> focused;
  {
    std::unique_lock answer_lock(answer->mutex);
    answer->arrived.wait_for(answer_lock, kFocusAnswerWait, [&] { return answer->done; });
    focused = answer->focused;
  }
  std::lock_guard lock(state.mutex);
  if (focused) {
    state.main_focused = *focused;
  }
  return state.main_focused;
}

}  // namespace vt::standin
