// cef_drag_data_t: files dragged from outside onto the page, as the drag handler sees them.
// Read-only; any thread. Links, fragments and images are not served (their slots answer none).
#pragma once

#include <string>
#include <vector>

#include "include/capi/cef_drag_data_capi.h"

#include "object.h"

namespace vt::standin {

class DragData final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_drag_data_t";

  explicit DragData(std::vector<std::string> file_paths);
  cef_drag_data_t* c() { return &c_; }

 private:
  struct Slots;
  ~DragData() override = default;

  cef_drag_data_t c_{};
  const std::vector<std::string> file_paths_;
};

}  // namespace vt::standin
