// cef_window_t: a top-level window on the desktop model, holding child views (a browser view).
// UI thread only. The framework keeps every window of a cycle until cef_shutdown.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "host_ref.h"
#include "image.h"
#include "standin/control.h"
#include "view.h"

namespace vt::standin {

class Window final : public WindowView {
 public:
  static constexpr std::string_view kKind = "cef_window_t";

  explicit Window(HostRef<cef_window_delegate_t> delegate);

  cef_window_t* c() { return &c_; }
  std::string_view type_string() const override { return "Window"; }
  bool is_valid() const override { return !closed_; }
  cef_view_delegate_t* view_delegate() const override;

  std::uint64_t handle() const override { return handle_; }
  bool shown() const override { return shown_ && !closed_; }
  bool closed() const override { return closed_; }
  cef_window_t* window_for_host() override;
  cef_panel_t* panel_for_host() override;
  // After on_window_destroyed, nothing may be called on the window.
  void check_slot_call() override;

  // Asks the delegate (properties), puts the window on the desktop, on_window_created.
  void create();
  // The close button: can_close decides.
  void close() override;
  // Ends the window whatever can_close says (the framework's own teardown).
  void destroy();
  // At cef_shutdown: lets go of everything without calling the host.
  void abandon();
  void on_activation_changed(bool active);
  void focus_view(View* view) override;
  void add_child(Ref<View> child);
  WindowInfo info() const;

  // Calls a window-delegate slot with this window (and a reference for it) when it is set.
  template <class Slot, class... Args>
  auto call_delegate(Slot slot, Args... args);

 private:
  struct Slots;
  ~Window() override = default;
  void layout();

  cef_window_t c_{};
  HostRef<cef_window_delegate_t> delegate_;
  std::vector<Ref<View>> children_;
  std::uint64_t handle_ = 0;
  bool shown_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::atomic<bool> destroyed_{false};  // on_window_destroyed has returned
  bool always_on_top_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
  bool alloy_ = false;  // an Alloy style window hosts only Alloy style browser views
  std::string title_;
  Ref<Image> icon_;
  Ref<Image> app_icon_;
  View* focused_ = nullptr;
  WindowInfo properties_;                // what the delegate answered, and call counts
  std::optional<WindowInfo> as_closed_;  // what the window looked like as it closed
};

// A new host reference to `window`.
inline cef_window_t* window_to_host(Window* window) {
  window->add_host_ref();
  return window->c();
}

template <class Slot, class... Args>
auto Window::call_delegate(Slot slot, Args... args) {
  using Result = decltype((delegate_.get()->*slot)(nullptr, nullptr, args...));
  HostRef<cef_window_delegate_t> delegate = delegate_;  // it may close the window meanwhile
  if (!delegate || (delegate.get()->*slot) == nullptr) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
  Ref<Window> keep = Ref<Window>::retain(this);
  return (delegate.get()->*slot)(delegate.get(), window_to_host(this), args...);
}

// The windows of one cycle: the last cycle's are forgotten at cef_initialize (and the desktop
// starts over); at cef_shutdown an open window is a fault and is let go of.
void begin_window_cycle();
void end_window_cycle();

// The windows of the running cycle.
std::vector<Ref<Window>> all_windows();
Ref<Window> find_window(std::uint64_t handle);

}  // namespace vt::standin
