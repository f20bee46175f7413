// The page's context menu: the context-menu handler may change or show it, then the chosen
// item runs as Chrome's command.
#include <fmt/core.h>

#include "include/capi/cef_context_menu_handler_capi.h"

#include "affordance.h"
#include "affordance_support.h"
#include "chrome_commands.h"
#include "context_menu_objects.h"
#include "menu_model.h"
#include "records.h"

namespace vt::standin {
namespace {

std::vector<MenuModel::Item> default_items() {
  std::vector<MenuModel::Item> items;
  for (const ContextMenuEntry& entry : default_context_menu()) {
    if (!entry.command) {
      items.push_back(MenuModel::Item{MENUITEMTYPE_SEPARATOR, -1, {}});
      continue;
    }
    items.push_back(MenuModel::Item{MENUITEMTYPE_COMMAND, find_command(*entry.command)->id,
                                    std::string(entry.label)});
  }
  return items;
}

// One menu, from its opening to its dismissal; the params and the model are lent for as long.
struct OpenMenu {
  Ref<Browser> browser;
  HostRef<cef_context_menu_handler_t> handler;
  Ref<ContextMenuParams> params;
  Ref<MenuModel> model;

  // The item `command_id` was chosen: the handler may take it, else it runs as Chrome's
  // command (one of the host's own does nothing by default).
  void execute(int command_id) const {
    if (handler && handler->on_context_menu_command != nullptr &&
        handler->on_context_menu_command(handler.get(), to_host(browser),
                                         to_host(browser->main_frame()), to_host(params),
                                         command_id, EVENTFLAG_NONE) != 0) {
      return;
    }
    if (const ChromeCommand* command = find_command(command_id)) {
      run_command(browser, std::string(command->name), "context menu");
    }
  }

  void dismiss() const {
    if (handler && handler->on_context_menu_dismissed != nullptr) {
      handler->on_context_menu_dismissed(handler.get(), to_host(browser),
                                         to_host(browser->main_frame()));
    }
    params->end_loan();
    model->end_loan();
  }
};

}  // namespace

void choose_context_menu_item(const Ref<Browser>& browser, std::string item) {
  run_for(browser, TID_UI, [browser, item = std::move(item)] {
    const ChromeCommand* picked = find_command(item);
    if (picked == nullptr || !in_default_context_menu(item)) {
      report_fault(fmt::format("{} is not an item of the stand-in's context menu", item));
      return;
    }
    const OpenMenu menu{browser,
                        client_handler(*browser, &cef_client_t::get_context_menu_handler,
                                       "cef_context_menu_handler_t"),
                        make<ContextMenuParams>(browser->main_frame()->url()),
                        make<MenuModel>(default_items())};
    const auto& handler = menu.handler;
    if (handler && handler->on_before_context_menu != nullptr) {
      handler->on_before_context_menu(handler.get(), to_host(browser),
                                      to_host(browser->main_frame()), to_host(menu.params),
                                      to_host(menu.model));
    }
    if (menu.model->count() == 0) {
      // An empty menu is not shown.
      menu.params->end_loan();
      menu.model->end_loan();
      return;
    }
    if (handler && handler->run_context_menu != nullptr) {
      auto callback = make<RunContextMenuCallback>([menu](std::optional<int> command_id) {
        run_for(menu.browser, TID_UI, [menu, command_id] {
          if (command_id) {
            menu.execute(*command_id);
          }
          menu.dismiss();
        });
      });
      if (handler->run_context_menu(handler.get(), to_host(browser), to_host(browser->main_frame()),
                                    to_host(menu.params), to_host(menu.model),
                                    to_host(callback)) != 0) {
        return;
      }
      callback->withdraw();
    }
    // The framework's own menu: the person picks the item if it is still there to pick.
    if (menu.model->can_pick(picked->id)) {
      menu.execute(picked->id);
    }
    menu.dismiss();
  });
}

}  // namespace vt::standin
