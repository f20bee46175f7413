// cef_browser_view_t: the view a browser lives in. The browser is made when the view is put
// into a window; it ends when the window does (or earlier, when the browser closes).
// UI thread only.
#pragma once

#include <string>

#include "include/capi/cef_client_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "browser.h"
#include "host_ref.h"

namespace vt::standin {

class BrowserView final : public BrowserViewBase {
 public:
  static constexpr std::string_view kKind = "cef_browser_view_t";

  BrowserView(HostRef<cef_client_t> client, std::string url,
              HostRef<cef_browser_view_delegate_t> delegate);

  // What the delegate chose (get_browser_runtime_style); Chrome style unless it asked for Alloy.
  cef_runtime_style_t runtime_style() const { return style_; }
  cef_browser_view_t* c() { return &c_; }
  BrowserView* as_browser_view() override { return this; }
  std::string_view type_string() const override { return "BrowserView"; }
  cef_view_delegate_t* view_delegate() const override;
  void set_parent(View* parent) override;
  void request_focus() override;

  Ref<Browser> browser() const;
  // The window is going away: the browser ends now.
  void on_window_destroying();
  // The browser has closed.
  void on_browser_closed() override;
  // At cef_shutdown: lets go of everything without calling the host.
  void abandon();

 protected:
  cef_browser_view_t* browser_view_for_host() override;

 private:
  struct Slots;
  ~BrowserView() override;
  void create_browser();

  cef_browser_view_t c_{};
  HostRef<cef_client_t> client_;
  std::string url_;
  HostRef<cef_browser_view_delegate_t> delegate_;
  const cef_runtime_style_t style_;
  Ref<Browser> browser_;
  bool browser_made_ = false;
};

}  // namespace vt::standin
