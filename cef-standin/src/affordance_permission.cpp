// Permission requests: the permission handler decides, else Chrome style prompts the person.
#include <fmt/core.h>

#include <algorithm>
#include <atomic>

#include "include/capi/cef_permission_handler_capi.h"

#include "affordance.h"
#include "affordance_support.h"
#include "permission_callbacks.h"
#include "records.h"
#include "utf.h"

namespace vt::standin {
namespace {

struct PermissionKind {
  std::string_view name;
  bool media;  // asked through on_request_media_access_permission
  std::uint32_t bits;
};

// Lookups compare names exactly with a linear find, so for a repeated name only the first row
// would be used.
constexpr PermissionKind kKinds[] = {
    {"camera", true, CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE},
    {"microphone", true, CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE},
    {"screen", true, CEF_MEDIA_PERMISSION_DESKTOP_VIDEO_CAPTURE},
    {"notifications", false, CEF_PERMISSION_TYPE_NOTIFICATIONS},
    {"geolocation", false, CEF_PERMISSION_TYPE_GEOLOCATION},
    {"clipboard", false, CEF_PERMISSION_TYPE_CLIPBOARD},
    {"midi", false, CEF_PERMISSION_TYPE_MIDI_SYSEX},
    {"storage-access", false, CEF_PERMISSION_TYPE_STORAGE_ACCESS},
    {"window-management", false, CEF_PERMISSION_TYPE_WINDOW_MANAGEMENT},
    {"local-fonts", false, CEF_PERMISSION_TYPE_LOCAL_FONTS},
    {"idle-detection", false, CEF_PERMISSION_TYPE_IDLE_DETECTION},
    {"file-system", false, CEF_PERMISSION_TYPE_FILE_SYSTEM_ACCESS},
    {"multiple-downloads", false, CEF_PERMISSION_TYPE_MULTIPLE_DOWNLOADS},
    {"protocol-handler", false, CEF_PERMISSION_TYPE_REGISTER_PROTOCOL_HANDLER},
    {"pointer-lock", false, CEF_PERMISSION_TYPE_POINTER_LOCK},
    {"keyboard-lock", false, CEF_PERMISSION_TYPE_KEYBOARD_LOCK},
    {"sensors", false, CEF_PERMISSION_TYPE_SENSORS},
};

// Prompt ids start at 1 and are unique across browsers; the same id goes to
// on_show_permission_prompt and later to on_dismiss_permission_prompt.
std::atomic<std::uint64_t> g_next_prompt_id{1};

// "https://login.example" of the page's URL (scheme and authority).
std::string origin_of(std::string_view url) {
  const auto authority = url.find("://");
  if (authority == std::string_view::npos) {
    return std::string(url);
  }
  return std::string(url.substr(0, url.find_first_of("/?#", authority + 3)));
}

}  // namespace

// True only for a name that appears in kKinds, compared exactly.
bool is_permission_kind(std::string_view kind) {
  return std::ranges::find(kKinds, kind, &PermissionKind::name) != std::end(kKinds);
}

void request_permission(const Ref<Browser>& browser, std::string kind, std::string how,
                        std::move_only_function<void(bool granted)> done) {
  run_for(
      browser, TID_UI,
      [browser, kind = std::move(kind), how = std::move(how), done = std::move(done)]() mutable {
        const auto found = std::ranges::find(kKinds, kind, &PermissionKind::name);
        // For an unknown kind only a fault is recorded, and `done` is never called.
        if (found == std::end(kKinds)) {
          report_fault(fmt::format("{} is not a permission the stand-in knows", kind));
          return;
        }
        const Finish<bool> finish(std::move(done));
        // What the host answered: granting is an escape of its own.
        const auto answered = [browser, kind, how, finish](bool granted) {
          run_for(browser, TID_UI, [kind, how, finish, granted] {
            if (granted) {
              report_escape(fmt::format("permission granted {}", kind), how);
            }
            finish(granted);
          });
        };
        const HostRef<cef_permission_handler_t> handler = client_handler(
            *browser, &cef_client_t::get_permission_handler, "cef_permission_handler_t");
        const ScopedString origin(origin_of(browser->main_frame()->url()));
        if (found->media) {
          // Any nonzero set of allowed bits counts as a grant, whether or not it matches the bits
          // asked for.
          auto callback = make<MediaAccessCallback>(
              found->bits, [answered](std::uint32_t allowed) { answered(allowed != 0); });
          // A nonzero return means the host will answer through the callback later.
          if (handler && handler->on_request_media_access_permission != nullptr &&
              handler->on_request_media_access_permission(
                  handler.get(), to_host(browser), to_host(browser->main_frame()), origin.get(),
                  found->bits, to_host(callback)) != 0) {
            return;
          }
          callback->withdraw();
        } else {
          // An id is drawn even when no handler ends up showing the prompt.
          const std::uint64_t prompt_id = g_next_prompt_id.fetch_add(1);
          auto callback = make<PermissionPromptCallback>(
              [browser, handler, prompt_id, answered](cef_permission_request_result_t result) {
                run_for(browser, TID_UI, [browser, handler, prompt_id, result] {
                  if (handler && handler->on_dismiss_permission_prompt != nullptr) {
                    handler->on_dismiss_permission_prompt(handler.get(), to_host(browser),
                                                          prompt_id, result);
                  }
                });
                answered(result == CEF_PERMISSION_RESULT_ACCEPT);
              });
          // A nonzero return means the handler shows its own prompt and answers later through the
          // callback.
          if (handler && handler->on_show_permission_prompt != nullptr &&
              handler->on_show_permission_prompt(handler.get(), to_host(browser), prompt_id,
                                                 origin.get(), found->bits,
                                                 to_host(callback)) != 0) {
            return;
          }
          // Reached when there is no handler, the slot is missing, or the slot returned 0.
          callback->withdraw();
        }
        // Alloy style denies (or ignores) what no handler took; Chrome style prompts the person,
        // whom the stand-in has dismiss it.
        if (chrome_style(*browser)) {
          report_escape(fmt::format("permission prompt {}", kind), how);
        }
        // Every request no handler took ends denied, and in Chrome style an escape is recorded
        // just before.
        finish(false);
      });
}

}  // namespace vt::standin
