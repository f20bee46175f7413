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
    // Alloy style has no accelerators of Chrome's: the key is the page's. The command is taken
    // out of the optional at once (g++ 12 at -O3 misreads an optional held across the calls).
    std::string command;
    bool reserved = false;
    if (chrome_style(*browser)) {
      if (const auto accelerator_of_key = chrome_accelerator(*key)) {
        command = std::string(accelerator_of_key->command);
        reserved = accelerator_of_key->reserved;
      }
    }
    const std::string how = "key " + accelerator;
    if (!command.empty() && reserved) {
      run_command(browser, std::move(command), how);
      return;
    }
    // The page has the key before the handler hears of it again.
    if (handler && handler->on_key_event != nullptr &&
        handler->on_key_event(handler.get(), to_host(browser), &event, nullptr) != 0) {
      return;
    }
    if (!command.empty()) {
      run_command(browser, std::move(command), how);
    }
  });
}

}  // namespace vt::standin
