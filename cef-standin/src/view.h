// The part every view shares (cef_view_t): id, bounds, visibility, focus, parent, delegate.
// Views are used on the UI thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "host_ref.h"
#include "object.h"

namespace vt::standin {

class BrowserView;
class WindowView;

class View : public Object {
 public:
  static constexpr std::string_view kKind = "cef_view_t";

  cef_view_t* view_c() { return view_c_; }
  // Typed handles (the same object).
  virtual BrowserView* as_browser_view() { return nullptr; }
  virtual WindowView* as_window() { return nullptr; }
  virtual std::string_view type_string() const = 0;
  virtual bool is_valid() const { return true; }

  // The window this view is in (itself for a window).
  Ref<WindowView> window();
  View* parent() const { return parent_; }
  // Called by the parent panel as it takes or drops this view.
  virtual void set_parent(View* parent);

  cef_rect_t bounds() const { return bounds_; }
  void set_bounds(const cef_rect_t& bounds);
  bool visible() const { return visible_; }
  bool has_focus() const { return focused_; }
  virtual void request_focus();
  void set_focused(bool focused) { focused_ = focused; }

  // Views belong to the UI thread.
  void check_slot_call() override;

  // The delegate as a view delegate (may be null).
  virtual cef_view_delegate_t* view_delegate() const = 0;
  // Calls a view-delegate slot with this view (and a reference for it) when the slot is set.
  template <class Slot, class... Args>
  auto notify_view_delegate(Slot slot, Args... args);

 protected:
  // A new host reference to this view as a cef_browser_view_t; null when it is not one.
  virtual cef_browser_view_t* browser_view_for_host() { return nullptr; }
  // Derived classes call install_view_slots() once their C structure exists.
  View(std::string_view kind, cef_view_t* c);
  ~View() override = default;
  void install_view_slots();

 private:
  struct Slots;

  cef_view_t* const view_c_;
  View* parent_ = nullptr;  // the parent owns its children
  int id_ = 0;
  cef_rect_t bounds_{};
  bool visible_ = true;
  bool focused_ = false;
  cef_color_t background_color_ = 0;
};

// What views ask of the window they are in: the view at the top of their tree.
class WindowView : public View {
 public:
  WindowView* as_window() final { return this; }
  virtual std::uint64_t handle() const = 0;
  virtual bool shown() const = 0;
  virtual bool closed() const = 0;
  // The close button: can_close decides.
  virtual void close() = 0;
  virtual void focus_view(View* view) = 0;
  // New host references to the window as its C types.
  virtual cef_window_t* window_for_host() = 0;
  virtual cef_panel_t* panel_for_host() = 0;

 protected:
  using View::View;
  ~WindowView() override = default;
};

// A new host reference to `view` as a cef_view_t.
cef_view_t* view_to_host(View* view);

namespace detail {
// Views among the arguments become host references only when the call is made.
inline cef_view_t* view_arg(View* view) {
  return view_to_host(view);
}
template <class T>
T view_arg(T value) {
  return value;
}
}  // namespace detail

template <class Slot, class... Args>
auto View::notify_view_delegate(Slot slot, Args... args) {
  cef_view_delegate_t* delegate = view_delegate();
  using Result = decltype((delegate->*slot)(delegate, nullptr, detail::view_arg(args)...));
  if (delegate == nullptr || (delegate->*slot) == nullptr) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
  // The delegate may drop the last reference to itself while it runs.
  delegate->base.add_ref(&delegate->base);
  if constexpr (std::is_void_v<Result>) {
    (delegate->*slot)(delegate, view_to_host(this), detail::view_arg(args)...);
    delegate->base.release(&delegate->base);
  } else {
    Result result = (delegate->*slot)(delegate, view_to_host(this), detail::view_arg(args)...);
    delegate->base.release(&delegate->base);
    return result;
  }
}

}  // namespace vt::standin
