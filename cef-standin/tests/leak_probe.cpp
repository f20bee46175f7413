// A process for the leak-exit test: one framework cycle that leaks (or not) as told.
//   leak             keeps a framework object past cef_shutdown
//   leak-until-exit  keeps an object made before cef_initialize until the process ends
//   fault            calls cef_shutdown twice
//   clean            releases everything in time
//   page             shows a page without a single handler and runs VT_STANDIN_SCRIPT in it
//                    until the script closes the window (close-window)
#include <string_view>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_browser_capi.h"
#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/capi/cef_image_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_capi.h"
#include "include/capi/cef_request_handler_capi.h"
#include "include/capi/cef_resource_request_handler_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "standin/control.h"

namespace {

// A window with a browser view and no client, delegate or handler of the host's at all.
void show_page() {
  cef_browser_settings_t settings{};
  settings.size = sizeof(settings);
  cef_string_t url{};
  cef_string_utf8_to_utf16("https://sign-in.example/", 24, &url);
  cef_browser_view_t* view =
      cef_browser_view_create(nullptr, &url, &settings, nullptr, nullptr, nullptr);
  cef_string_utf16_clear(&url);
  cef_window_t* window = cef_window_create_top_level(nullptr);
  window->base.add_child_view(&window->base, &view->base);
  while (vt::standin::windows().empty() || !vt::standin::windows().front().closed) {
    cef_do_message_loop_work();
  }
  window->base.base.base.release(&window->base.base.base);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "clean";
  cef_api_hash(CEF_API_VERSION, 0);
  // Made before the framework starts and let go before it does, as the entry routine does.
  cef_command_line_t* outside = cef_command_line_create();
  if (mode != "leak-until-exit") {
    outside->base.release(&outside->base);
  }
  cef_settings_t settings{};
  settings.size = sizeof(settings);
#if defined(_WIN32)
  const cef_main_args_t args{::GetModuleHandleW(nullptr)};
#else
  const cef_main_args_t args{argc, argv};
#endif
  if (cef_initialize(&args, &settings, nullptr, nullptr) != 1) {
    return 3;
  }
  if (mode == "page") {
    show_page();
  }
  cef_command_line_t* global = cef_command_line_get_global();
  if (mode != "leak") {
    global->base.release(&global->base);
  }
  cef_shutdown();
  if (mode == "fault") {
    cef_shutdown();
  }
  return 0;
}
