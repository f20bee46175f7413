// The page's dialogs: the file chooser of an <input type=file> and JavaScript's dialogs. Chromium
// shows neither while DevTools intercepts them, so each is put to the host's handler as the
// framework would, and Chromium is answered so that the page never waits for a dialog nobody
// sees.
#include <fmt/core.h>

#include <optional>
#include <vector>

#include "affordance.h"
#include "chromium_affordances.h"
#include "records.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

Ref<Browser> open_browser_of(const std::string& session_id) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  Ref<Browser> browser = state.browser_for_session(session_id);
  return browser && browser->state() == Browser::State::open ? browser : nullptr;
}

void send_locked(const std::string& method, Json params, const std::string& session_id) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  state.send(method, std::move(params), session_id);
}

}  // namespace

void prepare_file_chooser(ChromiumEngineState& state, const std::string& session_id) {
  // Cancelled for the page at once, as a person closing the dialog would; the host decides after.
  state.send("Page.setInterceptFileChooserDialog", {{"enabled", true}, {"cancel", true}},
             session_id);
}

void on_file_chooser_opened(const Json& params, const std::string& session_id) {
  Ref<Browser> browser = open_browser_of(session_id);
  if (!browser) {
    return;
  }
  const FileDialogMode mode = params.value("mode", "") == "selectMultiple"
                                  ? FileDialogMode::open_multiple
                                  : FileDialogMode::open;
  std::optional<int> input;
  if (auto node = params.find("backendNodeId"); node != params.end() && node->is_number()) {
    input = node->get<int>();
  }
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: the page opened a file chooser\n");
  }
  // Chromium has already told the page the chooser was cancelled; files the host chose arrive
  // after that, as a change of the input.
  open_file_chooser(browser, mode, "page", [session_id, input](std::vector<std::string> paths) {
    if (!paths.empty() && input) {
      send_locked("DOM.setFileInputFiles", {{"files", std::move(paths)}, {"backendNodeId", *input}},
                  session_id);
    }
  });
}

void on_javascript_dialog(const Json& params, const std::string& session_id) {
  const std::string type = params.value("type", "");
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: the page opened a {} dialog\n", type);
  }
  auto answer = [session_id](bool accept) {
    send_locked("Page.handleJavaScriptDialog", {{"accept", accept}}, session_id);
  };
  if (type != "beforeunload") {
    // The framework shows these itself and they reach nothing beyond the page: a person is
    // taken to acknowledge an alert and to decline the rest.
    answer(type == "alert");
    return;
  }
  Ref<Browser> browser = open_browser_of(session_id);
  if (!browser) {
    // Closing already: nobody is asked.
    answer(true);
    return;
  }
  ask_before_unload(browser, std::move(answer));
}

}  // namespace vt::standin
