// A host's client for the escape tests: a life-span handler and a request handler always, and
// each handler of what a page or a person can reach only when a test gives it an answer, so
// that a test shows what each layer refuses on its own. Every callback releases what it gets.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "include/capi/cef_keyboard_handler_capi.h"
#include "include/capi/views/cef_browser_view_delegate_capi.h"

#include "test_browser_objects.h"

namespace vt::standin::testing {

// How a handler with a callback answers: it is left out (`none`); it declines (returns 0, the
// framework's default follows); or it takes the request and answers no (`refuse`), drops the
// callback unanswered (`drop`) or answers yes (`accept`).
enum class Answer { none, decline, refuse, drop, accept };

struct HostAnswers {
  // Keyboard handler: on_pre_key_event swallows every key with ctrl or alt, an f-key or
  // shift+escape (`swallow`), or lets it pass and on_key_event handles it (`after_page`).
  enum class Keys { none, swallow, after_page } keys = Keys::none;
  // Command handler: on_chrome_command refuses every command but editing and zoom.
  bool refuse_commands = false;
  // Context-menu handler: on_before_context_menu takes out every item but editing ones
  // (`editing_only`), run_context_menu shows its own menu and answers as `own_menu`, or
  // on_context_menu_command handles every command (`handle_commands`).
  enum class Menu { none, editing_only, own_menu, handle_commands } menu = Menu::none;
  Answer own_menu = Answer::refuse;
  Answer file_dialog = Answer::none;
  // Download handler: refuse is can_download 0; decline and drop are on_before_download's;
  // accept continues it; `cancel_update` cancels in on_download_updated.
  Answer download = Answer::none;
  bool cancel_download_update = false;
  bool refuse_drags = false;
  Answer permission = Answer::none;
  Answer unload = Answer::none;
  // on_before_browse blocks every navigation but http(s) and about:blank.
  bool block_navigations = false;
  bool allow_os_execution = false;
};

struct EscapeHooks {
  HostAnswers answers;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  // The browser as created and as it closes (borrowed); UI thread.
  std::function<void(cef_browser_t*)> after_created;
  std::function<void(cef_browser_t*)> before_close;
  // Every key event the keyboard handler saw (on_pre_key_event), in order.
  std::vector<cef_key_event_t> key_events;
};

class EscapeClient final : public HostObject<cef_client_t> {
 public:
  explicit EscapeClient(std::shared_ptr<EscapeHooks> hooks);

 private:
  std::shared_ptr<EscapeHooks> hooks_;
};

// A browser view delegate that asks for `style`.
class StyleDelegate final : public HostObject<cef_browser_view_delegate_t> {
 public:
  explicit StyleDelegate(cef_runtime_style_t style);

 private:
  cef_runtime_style_t style_;
};

// Whether `command_id` is an editing or zoom command (by the framework's names).
bool is_editing_command(int command_id);

}  // namespace vt::standin::testing
