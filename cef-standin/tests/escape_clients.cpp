/*
 * Implements the test host's client and the handlers it gives the framework. Each handler is a
 * HostObject whose C callbacks are static lambdas; they find their C++ object through
 * HostObject::self and read one shared EscapeHooks. The client's constructor reads hooks->answers
 * to decide which handler getters exist at all, so the answers must be set before a client is
 * built. Each getter call then makes a new handler that shares the same hooks. Handlers log what
 * they hear in hooks->events, answer from hooks->answers and drop every reference-counted argument
 * before returning. answer_with settles the requests that come with a callback.
 */
#include "escape_clients.h"

#include <fmt/core.h>

#include <algorithm>
#include <string>

#include "include/capi/cef_command_handler_capi.h"
#include "include/capi/cef_context_menu_handler_capi.h"
#include "include/capi/cef_dialog_handler_capi.h"
#include "include/capi/cef_download_handler_capi.h"
#include "include/capi/cef_drag_handler_capi.h"
#include "include/capi/cef_jsdialog_handler_capi.h"
#include "include/capi/cef_permission_handler_capi.h"
#include "include/cef_id_mappers.h"

namespace vt::standin::testing {
namespace {

using Hooks = std::shared_ptr<EscapeHooks>;

// The answer a handler with a callback gives: 0 to decline, else 1 after `answer_yes` /
// `answer_no` ran (or neither, for a dropped callback). The callback's reference is released.
template <class Callback, class Yes, class No>
int answer_with(Answer answer, Callback* callback, Yes answer_yes, No answer_no) {
  // taken starts at 1, so every answer except none and decline reports the request as taken;
  // returning 0 hands it back to the framework's default. For example, Answer::drop leaves taken
  // at 1 but calls neither lambda, so the request is taken and never answered.
  int taken = 1;
  switch (answer) {
    case Answer::none:
    case Answer::decline:
      taken = 0;
      break;
    case Answer::refuse:
      answer_no(callback);
      break;
    case Answer::drop:
      break;
    case Answer::accept:
      answer_yes(callback);
      break;
  }
  // The callback is released on every path, including none and decline where it was never used, so
  // the handler holds no reference once it returns.
  drop(callback);
  return taken;
}

bool is_web_or_blank(const std::string& url) {
  return url.starts_with("https://") || url.starts_with("http://") || url == "about:blank";
}

// Passes the browser's creation and closing on to the optional hooks and logs DevTools popups in
// events; every client offers this handler.
class LifeSpan final : public HostObject<cef_life_span_handler_t> {
 public:
  explicit LifeSpan(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_after_created = [](cef_life_span_handler_t* self, cef_browser_t* browser) {
      auto* h = HostObject::self<LifeSpan>(self);
      // The hook is optional and only borrows the browser, so a hook that keeps it must add its
      // own reference, as the tests' after_created does.
      if (h->hooks_->after_created) {
        h->hooks_->after_created(browser);
      }
      drop(browser);
    };
    // Every out-parameter is left untouched; the event only shows that a DevTools popup was asked
    // for.
    c()->on_before_dev_tools_popup = [](cef_life_span_handler_t* self, cef_browser_t* browser,
                                        cef_window_info_t*, cef_client_t**, cef_browser_settings_t*,
                                        cef_dictionary_value_t**, int*) {
      HostObject::self<LifeSpan>(self)->hooks_->events->add("on_before_dev_tools_popup");
      drop(browser);
    };
    c()->on_before_close = [](cef_life_span_handler_t* self, cef_browser_t* browser) {
      auto* h = HostObject::self<LifeSpan>(self);
      if (h->hooks_->before_close) {
        h->hooks_->before_close(browser);
      }
      drop(browser);
    };
  }

 private:
  Hooks hooks_;
};

// RequestHandler makes a fresh one of these for each request; its only callback logs the URL
// handed to the OS and sets allow_os_execution from the answers.
class ResourceHandler final : public HostObject<cef_resource_request_handler_t> {
 public:
  explicit ResourceHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_protocol_execution = [](cef_resource_request_handler_t* self, cef_browser_t* browser,
                                    cef_frame_t* frame, cef_request_t* request,
                                    int* allow_os_execution) {
      auto* h = HostObject::self<ResourceHandler>(self);
      h->hooks_->events->add("on_protocol_execution " + url_of(request));
      *allow_os_execution = h->hooks_->answers.allow_os_execution ? 1 : 0;
      drop(browser);
      drop(frame);
      drop(request);
    };
  }

 private:
  Hooks hooks_;
};

class RequestHandler final : public HostObject<cef_request_handler_t> {
 public:
  explicit RequestHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_before_browse = [](cef_request_handler_t* self, cef_browser_t* browser,
                               cef_frame_t* frame, cef_request_t* request, int, int) {
      auto* h = HostObject::self<RequestHandler>(self);
      // A navigation is cancelled (1) only when the test asks for it and the target is neither web
      // nor about:blank. With block_navigations set, a file: URL gives 1 and an https URL gives 0;
      // without it, every navigation goes on.
      const int blocked = h->hooks_->answers.block_navigations && !is_web_or_blank(url_of(request));
      // The URL is read into blocked before the drops, since the request must not be used once its
      // reference is released.
      drop(browser);
      drop(frame);
      drop(request);
      return blocked;
    };
    c()->get_resource_request_handler = [](cef_request_handler_t* self, cef_browser_t* browser,
                                           cef_frame_t* frame, cef_request_t* request, int, int,
                                           const cef_string_t*,
                                           int*) -> cef_resource_request_handler_t* {
      drop(browser);
      drop(frame);
      drop(request);
      // A fresh handler per request that carries the same hooks, so on_protocol_execution answers
      // from the test's settings whatever request leads to it.
      return (new ResourceHandler(HostObject::self<RequestHandler>(self)->hooks_))->c();
    };
  }

 private:
  Hooks hooks_;
};

// Offered only when answers.keys is not none. It records each pre-key event; in swallow mode it
// eats shortcuts before the page sees them, and in after_page mode it claims keys in on_key_event,
// after the page.
class KeyboardHandler final : public HostObject<cef_keyboard_handler_t> {
 public:
  explicit KeyboardHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_pre_key_event = [](cef_keyboard_handler_t* self, cef_browser_t* browser,
                               const cef_key_event_t* event, cef_event_handle_t, int*) {
      auto* h = HostObject::self<KeyboardHandler>(self);
      // The event is copied before any decision, so key_events holds every key seen, in either
      // mode and in order.
      h->hooks_->key_events.push_back(*event);
      // An inclusive range; the tests' f12 arrives as 0x7B, its upper end.
      const bool f_key = event->windows_key_code >= 0x70 && event->windows_key_code <= 0x7B;
      // Any ctrl or alt makes a shortcut, ctrl+c included, since editing keys are not spared here.
      // Shift+escape needs the modifiers to equal shift alone exactly. "a", with modifiers 0 and
      // code 'A', is no shortcut and reaches the page even when swallowing.
      const bool shortcut =
          (event->modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN)) != 0 || f_key ||
          (event->modifiers == EVENTFLAG_SHIFT_DOWN && event->windows_key_code == 0x1B);
      drop(browser);
      // 1 stops the key before the page; any other mode, or a key that is no shortcut, returns 0.
      return h->hooks_->answers.keys == HostAnswers::Keys::swallow && shortcut ? 1 : 0;
    };
    c()->on_key_event = [](cef_keyboard_handler_t* self, cef_browser_t* browser,
                           const cef_key_event_t*, cef_event_handle_t) {
      auto* h = HostObject::self<KeyboardHandler>(self);
      h->hooks_->events->add("on_key_event");
      drop(browser);
      // 1 marks the key as handled after the page had it; the tests show this comes too late for a
      // reserved key such as ctrl+n.
      return h->hooks_->answers.keys == HostAnswers::Keys::after_page ? 1 : 0;
    };
  }

 private:
  Hooks hooks_;
};

// Offered only with refuse_commands; it needs no hooks because it records nothing.
class CommandHandler final : public HostObject<cef_command_handler_t> {
 public:
  CommandHandler() {
    c()->on_chrome_command = [](cef_command_handler_t*, cef_browser_t* browser, int command_id,
                                cef_window_open_disposition_t) {
      drop(browser);
      // 1 claims the command so it does not run, while editing and zoom ids return 0 and run as
      // usual. For example, IDC_DEV_TOOLS is claimed and IDC_SELECT_ALL is not.
      return is_editing_command(command_id) ? 0 : 1;
    };
  }
};

// Offered when answers.menu is not none. Each Menu mode acts through a different one of these
// callbacks, so a test tries one layer at a time.
class ContextMenuHandler final : public HostObject<cef_context_menu_handler_t> {
 public:
  explicit ContextMenuHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_before_context_menu = [](cef_context_menu_handler_t* self, cef_browser_t* browser,
                                     cef_frame_t* frame, cef_context_menu_params_t* params,
                                     cef_menu_model_t* model) {
      auto* h = HostObject::self<ContextMenuHandler>(self);
      if (h->hooks_->answers.menu == HostAnswers::Menu::editing_only) {
        // Walks from the last item down, so a removal never shifts an item not yet visited, and
        // `i-- > 0` keeps the unsigned index from wrapping. With 3 items, i takes 2, 1, 0.
        for (std::size_t i = model->get_count(model); i-- > 0;) {
          if (!is_editing_command(model->get_command_id_at(model, i))) {
            model->remove_at(model, i);
          }
        }
      }
      drop(browser);
      drop(frame);
      drop(params);
      drop(model);
    };
    c()->run_context_menu = [](cef_context_menu_handler_t* self, cef_browser_t* browser,
                               cef_frame_t* frame, cef_context_menu_params_t* params,
                               cef_menu_model_t* model, cef_run_context_menu_callback_t* callback) {
      auto* h = HostObject::self<ContextMenuHandler>(self);
      // Only own_menu mode uses the configured answer; every other mode declines, returning 0 so
      // the framework runs its own menu.
      const Answer answer = h->hooks_->answers.menu == HostAnswers::Menu::own_menu
                                ? h->hooks_->answers.own_menu
                                : Answer::decline;
      // Accepting picks the menu's first item.
      const int first = model->get_command_id_at(model, 0);
      // first was read above because the model is not used after its reference is released here.
      drop(browser);
      drop(frame);
      drop(params);
      drop(model);
      // accept continues with the first item's id and no event flags, and refuse cancels.
      return answer_with(
          answer, callback, [first](auto* cb) { cb->cont(cb, first, EVENTFLAG_NONE); },
          [](auto* cb) { cb->cancel(cb); });
    };
    c()->on_context_menu_command = [](cef_context_menu_handler_t* self, cef_browser_t* browser,
                                      cef_frame_t* frame, cef_context_menu_params_t* params,
                                      int command_id, cef_event_flags_t) {
      auto* h = HostObject::self<ContextMenuHandler>(self);
      // Every command is logged with its numeric id, whatever the mode.
      h->hooks_->events->add(fmt::format("on_context_menu_command {}", command_id));
      drop(browser);
      drop(frame);
      drop(params);
      // 1 claims the command in handle_commands mode, so the framework runs nothing for it.
      return h->hooks_->answers.menu == HostAnswers::Menu::handle_commands ? 1 : 0;
    };
    c()->on_context_menu_dismissed = [](cef_context_menu_handler_t* self, cef_browser_t* browser,
                                        cef_frame_t* frame) {
      HostObject::self<ContextMenuHandler>(self)->hooks_->events->add("on_context_menu_dismissed");
      drop(browser);
      drop(frame);
    };
  }

 private:
  Hooks hooks_;
};

// Offered when file_dialog is not none.
class DialogHandler final : public HostObject<cef_dialog_handler_t> {
 public:
  explicit DialogHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_file_dialog = [](cef_dialog_handler_t* self, cef_browser_t* browser,
                             cef_file_dialog_mode_t, const cef_string_t*, const cef_string_t*,
                             cef_string_list_t, cef_string_list_t, cef_string_list_t,
                             cef_file_dialog_callback_t* callback) {
      auto* h = HostObject::self<DialogHandler>(self);
      drop(browser);
      // accept answers with a one-path list built here and freed after cont returns; refuse
      // cancels, so no file is chosen.
      return answer_with(
          h->hooks_->answers.file_dialog, callback,
          [](auto* cb) {
            cef_string_list_t paths = cef_string_list_alloc();
            cef_string_list_append(paths, Text("/tmp/chosen.txt").get());
            cb->cont(cb, paths);
            cef_string_list_free(paths);
          },
          [](auto* cb) { cb->cancel(cb); });
    };
  }

 private:
  Hooks hooks_;
};

// Offered when download is not none or cancel_download_update is set, so cancelling can be tried
// together with the default download answer.
class DownloadHandler final : public HostObject<cef_download_handler_t> {
 public:
  explicit DownloadHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->can_download = [](cef_download_handler_t* self, cef_browser_t* browser,
                           const cef_string_t*, const cef_string_t*) {
      auto* h = HostObject::self<DownloadHandler>(self);
      drop(browser);
      // Only refuse blocks the download here; every other answer, none included, lets it start and
      // leaves the rest to on_before_download.
      return h->hooks_->answers.download == Answer::refuse ? 0 : 1;
    };
    c()->on_download_updated = [](cef_download_handler_t* self, cef_browser_t* browser,
                                  cef_download_item_t* item,
                                  cef_download_item_callback_t* callback) {
      auto* h = HostObject::self<DownloadHandler>(self);
      // Logged on every update, whether or not it is then cancelled.
      h->hooks_->events->add("on_download_updated " + from_userfree(item->get_url(item)));
      if (h->hooks_->answers.cancel_download_update) {
        callback->cancel(callback);
      }
      drop(browser);
      drop(item);
      drop(callback);
    };
    c()->on_before_download = [](cef_download_handler_t* self, cef_browser_t* browser,
                                 cef_download_item_t* item, const cef_string_t* suggested_name,
                                 cef_before_download_callback_t* callback) {
      auto* h = HostObject::self<DownloadHandler>(self);
      h->hooks_->events->add("on_before_download " + text_of(*suggested_name));
      drop(browser);
      drop(item);
      // accept continues with show_dialog 0. refuse's lambda does nothing, so here it returns 1
      // and leaves the callback unanswered; with refuse, can_download has already returned 0.
      return answer_with(
          h->hooks_->answers.download, callback,
          [](auto* cb) { cb->cont(cb, Text("").get(), /*show_dialog=*/0); }, [](auto*) {});
    };
  }

 private:
  Hooks hooks_;
};

class DragHandler final : public HostObject<cef_drag_handler_t> {
 public:
  explicit DragHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_drag_enter = [](cef_drag_handler_t* self, cef_browser_t* browser, cef_drag_data_t* data,
                            cef_drag_operations_mask_t) {
      auto* h = HostObject::self<DragHandler>(self);
      // The paths go into a list this handler allocates and frees; only the first one is logged.
      cef_string_list_t paths = cef_string_list_alloc();
      data->get_file_paths(data, paths);
      cef_string_t path{};
      cef_string_list_value(paths, 0, &path);
      h->hooks_->events->add(
          fmt::format("on_drag_enter {} file {}", data->is_file(data), text_of(path)));
      cef_string_utf16_clear(&path);
      cef_string_list_free(paths);
      drop(browser);
      drop(data);
      // Always 1, so every drag into the view is refused once it is logged.
      return 1;
    };
  }

 private:
  Hooks hooks_;
};

// Both callbacks answer from the same answers.permission, so a test cannot set them apart.
class PermissionHandler final : public HostObject<cef_permission_handler_t> {
 public:
  explicit PermissionHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_request_media_access_permission =
        [](cef_permission_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
           const cef_string_t* origin, uint32_t requested, cef_media_access_callback_t* callback) {
          auto* h = HostObject::self<PermissionHandler>(self);
          h->hooks_->events->add("media access from " + text_of(*origin));
          drop(browser);
          drop(frame);
          // accept grants exactly the requested mask; refuse still takes the request and answers
          // with CEF_MEDIA_PERMISSION_NONE instead of declining.
          return answer_with(
              h->hooks_->answers.permission, callback,
              [requested](auto* cb) { cb->cont(cb, requested); },
              [](auto* cb) { cb->cont(cb, CEF_MEDIA_PERMISSION_NONE); });
        };
    c()->on_show_permission_prompt = [](cef_permission_handler_t* self, cef_browser_t* browser,
                                        uint64_t, const cef_string_t* origin, uint32_t,
                                        cef_permission_prompt_callback_t* callback) {
      auto* h = HostObject::self<PermissionHandler>(self);
      h->hooks_->events->add("permission prompt from " + text_of(*origin));
      drop(browser);
      // accept and refuse map to the prompt's accept and deny results; decline returns 0 and
      // leaves the prompt to the framework.
      return answer_with(
          h->hooks_->answers.permission, callback,
          [](auto* cb) { cb->cont(cb, CEF_PERMISSION_RESULT_ACCEPT); },
          [](auto* cb) { cb->cont(cb, CEF_PERMISSION_RESULT_DENY); });
    };
  }

 private:
  Hooks hooks_;
};

// Offered when unload is not none. Only beforeunload dialogs are answered here, and
// on_dialog_closed logs so tests can check that the dialog ended.
class JsDialogHandler final : public HostObject<cef_jsdialog_handler_t> {
 public:
  explicit JsDialogHandler(Hooks hooks) : hooks_(std::move(hooks)) {
    c()->on_before_unload_dialog = [](cef_jsdialog_handler_t* self, cef_browser_t* browser,
                                      const cef_string_t*, int, cef_jsdialog_callback_t* callback) {
      auto* h = HostObject::self<JsDialogHandler>(self);
      h->hooks_->events->add("on_before_unload_dialog");
      drop(browser);
      // success 1 lets the page go and 0 keeps it; no user input is given.
      return answer_with(
          h->hooks_->answers.unload, callback, [](auto* cb) { cb->cont(cb, 1, nullptr); },
          [](auto* cb) { cb->cont(cb, 0, nullptr); });
    };
    c()->on_dialog_closed = [](cef_jsdialog_handler_t* self, cef_browser_t* browser) {
      HostObject::self<JsDialogHandler>(self)->hooks_->events->add("on_dialog_closed");
      drop(browser);
    };
  }

 private:
  Hooks hooks_;
};

}  // namespace

// The list is built once, on the first call, by mapping each name through
// cef_id_for_command_id_name; later calls only search it.
bool is_editing_command(int command_id) {
  static const std::vector<int> editing = [] {
    std::vector<int> ids;
    for (const char* name :
         {"IDC_UNDO", "IDC_REDO", "IDC_CUT", "IDC_COPY", "IDC_PASTE", "IDC_PASTE_AND_MATCH_STYLE",
          "IDC_SELECT_ALL", "IDC_ZOOM_PLUS", "IDC_ZOOM_MINUS", "IDC_ZOOM_NORMAL",
          "IDC_CONTENT_CONTEXT_UNDO", "IDC_CONTENT_CONTEXT_REDO", "IDC_CONTENT_CONTEXT_CUT",
          "IDC_CONTENT_CONTEXT_COPY", "IDC_CONTENT_CONTEXT_PASTE",
          "IDC_CONTENT_CONTEXT_PASTE_AND_MATCH_STYLE", "IDC_CONTENT_CONTEXT_DELETE",
          "IDC_CONTENT_CONTEXT_SELECTALL"}) {
      ids.push_back(cef_id_for_command_id_name(name));
    }
    return ids;
  }();
  // The mapper gives -1 for a name it does not know, so -1 is turned away outright and never
  // matched against such an entry.
  return command_id != -1 && std::ranges::find(editing, command_id) != editing.end();
}

EscapeClient::EscapeClient(std::shared_ptr<EscapeHooks> hooks) : hooks_(std::move(hooks)) {
  // Each getter call makes a new handler over the client's hooks; the life-span and request
  // handlers are offered on every client.
  c()->get_life_span_handler = [](cef_client_t* self) -> cef_life_span_handler_t* {
    return (new LifeSpan(HostObject::self<EscapeClient>(self)->hooks_))->c();
  };
  c()->get_request_handler = [](cef_client_t* self) -> cef_request_handler_t* {
    return (new RequestHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
  };
  // The answers are read once, here, so changing hooks->answers later does not add or remove
  // getters; it only changes how the existing handlers answer.
  const HostAnswers& answers = hooks_->answers;
  // A getter is there only for the layers the test answers, as a host that leaves one out.
  if (answers.keys != HostAnswers::Keys::none) {
    c()->get_keyboard_handler = [](cef_client_t* self) -> cef_keyboard_handler_t* {
      return (new KeyboardHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  if (answers.refuse_commands) {
    c()->get_command_handler = [](cef_client_t*) -> cef_command_handler_t* {
      return (new CommandHandler)->c();
    };
  }
  if (answers.menu != HostAnswers::Menu::none) {
    c()->get_context_menu_handler = [](cef_client_t* self) -> cef_context_menu_handler_t* {
      return (new ContextMenuHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  if (answers.file_dialog != Answer::none) {
    c()->get_dialog_handler = [](cef_client_t* self) -> cef_dialog_handler_t* {
      return (new DialogHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  // Either setting needs the download handler, because each acts through a different one of its
  // callbacks.
  if (answers.download != Answer::none || answers.cancel_download_update) {
    c()->get_download_handler = [](cef_client_t* self) -> cef_download_handler_t* {
      return (new DownloadHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  if (answers.refuse_drags) {
    c()->get_drag_handler = [](cef_client_t* self) -> cef_drag_handler_t* {
      return (new DragHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  if (answers.permission != Answer::none) {
    c()->get_permission_handler = [](cef_client_t* self) -> cef_permission_handler_t* {
      return (new PermissionHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
  if (answers.unload != Answer::none) {
    c()->get_jsdialog_handler = [](cef_client_t* self) -> cef_jsdialog_handler_t* {
      return (new JsDialogHandler(HostObject::self<EscapeClient>(self)->hooks_))->c();
    };
  }
}

StyleDelegate::StyleDelegate(cef_runtime_style_t style) : style_(style) {
  // Returns the style fixed at construction every time it is asked.
  c()->get_browser_runtime_style = [](cef_browser_view_delegate_t* self) {
    return HostObject::self<StyleDelegate>(self)->style_;
  };
}

}  // namespace vt::standin::testing
