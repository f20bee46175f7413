// cef_browser_host_t: closing, focus and the client of a browser.
#pragma once

#include <mutex>

#include "include/capi/cef_browser_capi.h"

#include "object.h"

namespace vt::standin {

class Browser;

class BrowserHost final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_browser_host_t";

  explicit BrowserHost(Browser* browser);
  cef_browser_host_t* c() { return &c_; }

  Ref<Browser> browser() const;
  void detach();

 private:
  struct Slots;
  ~BrowserHost() override = default;

  cef_browser_host_t c_{};
  mutable std::mutex mutex_;
  Browser* browser_;  // not owning: the browser owns its host
};

}  // namespace vt::standin
