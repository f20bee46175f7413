// cef_frame_t: a browser's main frame. Safe on any thread; loading is handed to the UI thread.
#pragma once

#include <mutex>
#include <string>

#include "include/capi/cef_browser_capi.h"

#include "object.h"

namespace vt::standin {

class Browser;

class Frame final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_frame_t";

  explicit Frame(Browser* browser);
  cef_frame_t* c() { return &c_; }

  Ref<Browser> browser() const;
  void detach();
  std::string url() const;
  void set_url(std::string url);

 private:
  struct Slots;
  ~Frame() override = default;

  cef_frame_t c_{};
  mutable std::mutex mutex_;
  Browser* browser_;  // not owning: the browser owns the frame
  std::string url_;
};

}  // namespace vt::standin
