/*
 * Refuses every drag that enters the browser, and logs whether it carried a file or other content.
 */
#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {

void DragHandler::bind(cef_drag_handler_t& handler) {
  bind_slot<&DragHandler::on_drag_enter>(handler.on_drag_enter);
}

int DragHandler::on_drag_enter(cef_browser_t* browser, cef_drag_data_t* drag_data,
                               cef_drag_operations_mask_t /*mask*/) noexcept {
  release_args(browser);
  const auto data = CefRef<cef_drag_data_t>::adopt(drag_data);
  // The is_file slot is checked for null before the call. Missing data counts as content, not a
  // file.
  const bool file = data && data->is_file != nullptr && data->is_file(data.get()) != 0;
  log_refusal(file ? "dropped file" : "dropped content", "drag");
  // 1 cancels the drag.
  return 1;
}

}  // namespace vt::cef_host::lockdown
