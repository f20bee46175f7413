// Key presses: the keyboard handler first, then Chrome's accelerators.
#include <fmt/core.h>

#include "include/capi/cef_keyboard_handler_capi.h"

#include "accelerators.h"
#include "affordance.h"
#include "affordance_support.h"
#include "records.h"

namespace vt::standin {

void press_key(const Ref<Browser>& browser, std::string accelerator) {
  run_for(browser, TID_UI, [browser, accelerator = std::move(accelerator)] {
    const std::optional<KeyPress> key = parse_key(accelerator);
    if (!key) {
      report_fault(fmt::format("key {} is not a key the stand-in knows", accelerator));
      return;
    }
    const cef_key_event_t event = key_event(*key);
    const HostRef<cef_keyboard_handler_t> handler =
        client_handler(*browser, &cef_client_t::get_keyboard_handler, "cef_keyboard_handler_t");
    if (handler && handler->on_pre_key_event != nullptr) {
      int is_keyboard_shortcut = 0;
      if (handler->on_pre_key_event(handler.get(), to_host(browser), &event, nullptr,
                                    &is_keyboard_shortcut) != 0) {
        return;
      }
    }
    // Alloy style has no accelerators of Chrome's: the key is the page's.
    const std::optional<Accelerator> command =
        chrome_style(*browser) ? chrome_accelerator(*key) : std::nullopt;
    const std::string how = "key " + accelerator;
    if (command && command->reserved) {
      run_command(browser, std::string(command->command), how);
      return;
    }
    // The page has the key before the handler hears of it again.
    if (handler && handler->on_key_event != nullptr &&
        handler->on_key_event(handler.get(), to_host(browser), &event, nullptr) != 0) {
      return;
    }
    if (command) {
      run_command(browser, std::string(command->command), how);
    }
  });
}

}  // namespace vt::standin
