/*
 * Implements top-level windows on a desktop model: each Window fills in the cef_window_t slots and
 * the cef_panel_t and cef_view_t slots inside it, keeps its child views, and reports its state as
 * WindowInfo. cef_window_create_top_level builds a Window, whose create() registers it, puts it on
 * the Desktop and questions the delegate; close() asks can_close and destroy() runs the closing
 * and destroyed callbacks before dropping children, icons and delegate. A registry holds the
 * windows of one cycle between begin_window_cycle and end_window_cycle, where still-open windows
 * are reported, abandoned and their final infos kept. Activation changes from the Desktop arrive
 * as tasks posted to the UI thread and are matched to a window by handle.
 */
#include "window.h"

#include <fmt/core.h>

#include <mutex>

#include "api_rules.h"
#include "browser_view.h"
#include "desktop.h"
#include "engine.h"
#include "live_registry.h"
#include "records.h"
#include "standin/export.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {
namespace {

// The display windows are centred on.
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;

using WindowRegistry = LiveRegistry<Window, WindowInfo>;

WindowRegistry& window_registry() {
  // Allocated once and never deleted, so the registry stays usable however late it is reached.
  static auto* instance = new WindowRegistry;
  return *instance;
}

}  // namespace

void begin_window_cycle() {
  // The infos kept from the previous cycle are dropped before the desktop starts over with a
  // callback for activation changes.
  window_registry().forget_last_cycle();
  Desktop::get().reset([](std::uint64_t handle, bool active) {
    // Activation reaches the window as a message on the next loop turn.
    post_closure(TID_UI, [handle, active] {
      // The window is looked up when the task runs, so a window gone by then gets nothing, and
      // on_activation_changed also ignores closed windows.
      if (Ref<Window> window = find_window(handle)) {
        window->on_activation_changed(active);
      }
    });
  });
}

void end_window_cycle() {
  // take_all empties the registry; each window's info is read after any abandon, so an open window
  // is recorded as closed.
  std::vector<Ref<Window>> windows = window_registry().take_all();
  std::vector<WindowInfo> infos;
  for (auto& window : windows) {
    if (!window->closed()) {
      report_fault(fmt::format("window {:#x} still open at cef_shutdown", window->handle()));
      window->abandon();
    }
    infos.push_back(window->info());
  }
  // The windows are released before their infos are stored, and the desktop callback is cleared
  // last.
  windows.clear();
  window_registry().keep_last_cycle(std::move(infos));
  Desktop::get().reset({});
}

std::vector<Ref<Window>> all_windows() {
  return window_registry().all();
}

Ref<Window> find_window(std::uint64_t handle) {
  // A linear scan of the running cycle's windows; null when no handle matches.
  for (auto& window : all_windows()) {
    if (window->handle() == handle) {
      return window;
    }
  }
  return nullptr;
}

// The browsers shown in `window`, for the engine's own window operations.
template <class F>
void for_each_browser(const std::vector<Ref<View>>& children, F f) {
  for (const auto& child : children) {
    // Children that are not browser views, or whose browser is gone, are skipped.
    if (BrowserView* view = child->as_browser_view()) {
      if (Ref<Browser> browser = view->browser()) {
        f(*browser);
      }
    }
  }
}

struct Window::Slots {
  static Window* self(cef_panel_t* c) { return object_of<Window>(c); }
  static Window* self(cef_window_t* c) { return object_of<Window>(c); }

  // cef_panel_t
  static cef_window_t* CEF_CALLBACK as_window(cef_panel_t* c) { return window_to_host(self(c)); }
  static void CEF_CALLBACK add_child_view(cef_panel_t* c, cef_view_t* view) {
    // The host's reference is taken over; if add_child refuses the view, that reference is
    // released when the moved Ref goes out of scope.
    Ref<View> child = adopt_from_host<View>(view);
    if (child) {
      self(c)->add_child(std::move(child));
    }
  }
  static void CEF_CALLBACK remove_child_view(cef_panel_t* c, cef_view_t* view) {
    Window* window = self(c);
    Ref<View> child = adopt_from_host<View>(view);
    // Matching is by identity, so a view that is not a child leaves the list unchanged; unlike
    // add_child, no delegate is told of the removal.
    std::erase_if(window->children_, [&](const Ref<View>& v) {
      if (v.get() != child.get()) {
        return false;
      }
      v->set_parent(nullptr);
      return true;
    });
  }
  static void CEF_CALLBACK remove_all_child_views(cef_panel_t* c) {
    Window* window = self(c);
    for (auto& child : window->children_) {
      child->set_parent(nullptr);
    }
    window->children_.clear();
  }
  static size_t CEF_CALLBACK get_child_view_count(cef_panel_t* c) {
    return self(c)->children_.size();
  }
  static cef_view_t* CEF_CALLBACK get_child_view_at(cef_panel_t* c, int index) {
    Window* window = self(c);
    // Negative or out-of-range indexes give null: with one child, index 1 returns null.
    if (index < 0 || static_cast<std::size_t>(index) >= window->children_.size()) {
      return nullptr;
    }
    return view_to_host(window->children_[static_cast<std::size_t>(index)].get());
  }

  // cef_window_t
  static void CEF_CALLBACK show(cef_window_t* c) {
    Window* window = self(c);
    // The call is counted and logged before the closed check, so calls on a closed window still
    // appear in the info.
    ++window->properties_.show_calls;
    window->properties_.front_calls.emplace_back("show");
    if (window->closed_) {
      return;
    }
    window->shown_ = true;
    Desktop::get().set_visible(window->handle_, true);
  }
  static void CEF_CALLBACK hide(cef_window_t* c) {
    Window* window = self(c);
    // Unlike show, hide does not check closed_.
    window->shown_ = false;
    Desktop::get().set_visible(window->handle_, false);
  }
  static void CEF_CALLBACK center_window(cef_window_t* c, const cef_size_t* size) {
    Window* window = self(c);
    if (size == nullptr || window->closed_) {
      return;
    }
    // Integer centring: size 800x600 gives origin (560, 240), and a width of 2000 gives x = -40.
    const cef_rect_t bounds{(kDisplayWidth - size->width) / 2, (kDisplayHeight - size->height) / 2,
                            size->width, size->height};
    // Order matters: new bounds, children laid out to fill them, the engine told the new size,
    // then the delegate told the final bounds. Bounds set through the view slots skip layout.
    window->set_bounds(bounds);
    window->layout();
    for_each_browser(window->children_, [&](Browser& browser) {
      engine().window_resized(browser, size->width, size->height);
    });
    window->call_delegate(&cef_window_delegate_t::on_window_bounds_changed, &bounds);
  }
  static void CEF_CALLBACK close(cef_window_t* c) { self(c)->close(); }
  static int CEF_CALLBACK is_closed(cef_window_t* c) { return self(c)->closed_ ? 1 : 0; }
  static void CEF_CALLBACK activate(cef_window_t* c) {
    Window* window = self(c);
    // As with show, counted and logged even when the window is closed.
    ++window->properties_.activate_calls;
    window->properties_.front_calls.emplace_back("activate");
    if (!window->closed_) {
      // When Desktop::activate returns true the always-on-top flag is cleared; the engine is told
      // of the activation either way.
      if (Desktop::get().activate(window->handle_)) {
        window->always_on_top_ = false;
      }
      for_each_browser(window->children_,
                       [](Browser& browser) { engine().window_activated(browser); });
    }
  }
  static void CEF_CALLBACK deactivate(cef_window_t* c) {
    Desktop::get().deactivate(self(c)->handle_);
  }
  static int CEF_CALLBACK is_active(cef_window_t* c) {
    Window* window = self(c);
    // A closed window is never active, whatever the desktop says.
    return !window->closed_ && Desktop::get().is_active(window->handle_) ? 1 : 0;
  }
  static void CEF_CALLBACK bring_to_top(cef_window_t* c) {
    Window* window = self(c);
    ++window->properties_.bring_to_top_calls;
    window->properties_.front_calls.emplace_back("bring_to_top");
    if (!window->closed_) {
      Desktop::get().bring_to_top(window->handle_);
      // Bringing to top is reported to the engine as an activation of each browser, as activate
      // does.
      for_each_browser(window->children_,
                       [](Browser& browser) { engine().window_activated(browser); });
    }
  }
  static void CEF_CALLBACK set_always_on_top(cef_window_t* c, int on_top) {
    Window* window = self(c);
    // Applied even to a closed window, and logged in front_calls without a separate counter.
    window->always_on_top_ = on_top != 0;
    window->properties_.front_calls.emplace_back(on_top != 0 ? "set_always_on_top 1"
                                                             : "set_always_on_top 0");
  }
  static int CEF_CALLBACK is_always_on_top(cef_window_t* c) {
    return self(c)->always_on_top_ ? 1 : 0;
  }
  static void CEF_CALLBACK maximize(cef_window_t* c) {
    Window* window = self(c);
    // maximizable comes from can_maximize in create() when that slot exists, else from
    // WindowInfo's default; maximizing clears minimized, and minimize does the reverse.
    if (window->properties_.maximizable) {
      window->maximized_ = true;
      window->minimized_ = false;
    }
  }
  static void CEF_CALLBACK minimize(cef_window_t* c) {
    Window* window = self(c);
    if (window->properties_.minimizable) {
      window->minimized_ = true;
      window->maximized_ = false;
    }
  }
  static void CEF_CALLBACK restore(cef_window_t* c) {
    Window* window = self(c);
    window->minimized_ = false;
    window->maximized_ = false;
  }
  static int CEF_CALLBACK is_maximized(cef_window_t* c) { return self(c)->maximized_ ? 1 : 0; }
  static int CEF_CALLBACK is_minimized(cef_window_t* c) { return self(c)->minimized_ ? 1 : 0; }
  static void CEF_CALLBACK set_title(cef_window_t* c, const cef_string_t* title) {
    self(c)->title_ = to_utf8(title);
  }
  static cef_string_userfree_t CEF_CALLBACK get_title(cef_window_t* c) {
    return make_userfree(self(c)->title_);
  }
  static void CEF_CALLBACK set_window_icon(cef_window_t* c, cef_image_t* image) {
    // The host's reference is taken over and assigning releases the previous icon.
    self(c)->icon_ = adopt_from_host<Image>(image);
  }
  static cef_image_t* CEF_CALLBACK get_window_icon(cef_window_t* c) {
    return to_host(self(c)->icon_);
  }
  static void CEF_CALLBACK set_window_app_icon(cef_window_t* c, cef_image_t* image) {
    self(c)->app_icon_ = adopt_from_host<Image>(image);
  }
  static cef_image_t* CEF_CALLBACK get_window_app_icon(cef_window_t* c) {
    return to_host(self(c)->app_icon_);
  }
  static cef_window_handle_t CEF_CALLBACK get_window_handle(cef_window_t* c) {
    return native_window_handle(self(c)->handle_);
  }
};

Window::Window(HostRef<cef_window_delegate_t> delegate)
    : WindowView(kKind, &c_.base.base), delegate_(std::move(delegate)) {
  // The size given is the whole cef_window_t; the view slots come first and the panel and window
  // slots are written over the structures that contain them.
  install_base(&c_.base.base.base, sizeof(c_));
  install_view_slots();
  c_.base.as_window = &Slots::as_window;
  c_.base.add_child_view = &Slots::add_child_view;
  c_.base.remove_child_view = &Slots::remove_child_view;
  c_.base.remove_all_child_views = &Slots::remove_all_child_views;
  c_.base.get_child_view_count = &Slots::get_child_view_count;
  c_.base.get_child_view_at = &Slots::get_child_view_at;
  c_.show = &Slots::show;
  c_.hide = &Slots::hide;
  c_.center_window = &Slots::center_window;
  c_.close = &Slots::close;
  c_.is_closed = &Slots::is_closed;
  c_.activate = &Slots::activate;
  c_.deactivate = &Slots::deactivate;
  c_.is_active = &Slots::is_active;
  c_.bring_to_top = &Slots::bring_to_top;
  c_.set_always_on_top = &Slots::set_always_on_top;
  c_.is_always_on_top = &Slots::is_always_on_top;
  c_.maximize = &Slots::maximize;
  c_.minimize = &Slots::minimize;
  c_.restore = &Slots::restore;
  c_.is_maximized = &Slots::is_maximized;
  c_.is_minimized = &Slots::is_minimized;
  c_.set_title = &Slots::set_title;
  c_.get_title = &Slots::get_title;
  c_.set_window_icon = &Slots::set_window_icon;
  c_.get_window_icon = &Slots::get_window_icon;
  c_.set_window_app_icon = &Slots::set_window_app_icon;
  c_.get_window_app_icon = &Slots::get_window_app_icon;
  c_.get_window_handle = &Slots::get_window_handle;
}

void Window::check_slot_call() {
  // On top of the UI-thread check, any call after on_window_destroyed has returned is a fault;
  // destroyed_ is atomic because this can run off the UI thread.
  View::check_slot_call();
  if (destroyed_) {
    report_fault(fmt::format("call on {} #{} after on_window_destroyed", kind(), id()));
  }
}

cef_view_delegate_t* Window::view_delegate() const {
  // The window delegate nests a panel delegate, which nests the view delegate.
  return delegate_ ? &delegate_->base.base : nullptr;
}

void Window::create() {
  // Registered before any delegate call, so find_window and windows() already see it during the
  // callbacks.
  window_registry().add(Ref<Window>::retain(this));
  handle_ = Desktop::get().add_window();
  // What a real framework asks before it makes the native window.
  properties_.frameless = call_delegate(&cef_window_delegate_t::is_frameless) != 0;
  if (delegate_ && delegate_->can_resize != nullptr) {
    properties_.resizable = call_delegate(&cef_window_delegate_t::can_resize) != 0;
  }
  if (delegate_ && delegate_->can_maximize != nullptr) {
    properties_.maximizable = call_delegate(&cef_window_delegate_t::can_maximize) != 0;
  }
  if (delegate_ && delegate_->can_minimize != nullptr) {
    properties_.minimizable = call_delegate(&cef_window_delegate_t::can_minimize) != 0;
  }
  int is_menu = 0;
  int can_activate_menu = 1;
  // is_menu and can_activate_menu are filled in by the delegate; the returned parent is adopted so
  // the delegate's reference is released.
  cef_window_t* parent =
      call_delegate(&cef_window_delegate_t::get_parent_window, &is_menu, &can_activate_menu);
  Ref<Window> parent_window = adopt_from_host<Window>(parent);
  call_delegate(&cef_window_delegate_t::is_window_modal_dialog);
  const cef_rect_t initial = call_delegate(&cef_window_delegate_t::get_initial_bounds);
  // A missing slot yields an all-zero rect, which fails this test and leaves the bounds as they
  // were.
  if (initial.width > 0 && initial.height > 0) {
    set_bounds(initial);
  }
  call_delegate(&cef_window_delegate_t::get_initial_show_state);
  if (delegate_ && delegate_->get_window_runtime_style != nullptr) {
    // alloy_ stays false unless the slot exists and answers Alloy; add_child enforces it.
    alloy_ = delegate_->get_window_runtime_style(delegate_.get()) == CEF_RUNTIME_STYLE_ALLOY;
  }
  cef_linux_window_properties_t linux_properties{};
  // The size word is set so the delegate knows which layout it fills; any strings it sets are
  // cleared afterwards so their memory is freed.
  linux_properties.size = sizeof(linux_properties);
  call_delegate(&cef_window_delegate_t::get_linux_window_properties, &linux_properties);
  cef_string_utf16_clear(&linux_properties.wayland_app_id);
  cef_string_utf16_clear(&linux_properties.wm_class_class);
  cef_string_utf16_clear(&linux_properties.wm_class_name);
  cef_string_utf16_clear(&linux_properties.wm_role_name);

  // on_window_created comes last, after every property question.
  call_delegate(&cef_window_delegate_t::on_window_created);
}

void Window::add_child(Ref<View> child) {
  // A closed window silently drops the child.
  if (closed_) {
    return;
  }
  if (child->parent() != nullptr) {
    report_fault(fmt::format("{} #{} added to a second parent", child->kind(), child->id()));
    return;
  }
  if (const BrowserView* view = child->as_browser_view();
      alloy_ && view != nullptr && view->runtime_style() != CEF_RUNTIME_STYLE_ALLOY) {
    report_fault(fmt::format("Chrome style {} #{} added to an Alloy style window", child->kind(),
                             child->id()));
    return;
  }
  // The raw pointer is kept because the Ref moves into children_; layout runs before set_parent so
  // the child already fills the window when its delegate hears of the new parent.
  View* raw = child.get();
  children_.push_back(std::move(child));
  layout();
  raw->set_parent(this);
  // The child's delegate hears of its new parent and window before the window's own delegate hears
  // of the new child.
  raw->notify_view_delegate(&cef_view_delegate_t::on_parent_view_changed, 1,
                            static_cast<View*>(this));
  raw->notify_view_delegate(&cef_view_delegate_t::on_window_changed, 1);
  notify_view_delegate(&cef_view_delegate_t::on_child_view_changed, 1, raw);
  if (BrowserView* view = raw->as_browser_view(); view != nullptr && engine().reads_focus()) {
    if (Ref<Browser> browser = view->browser()) {
      // The engine's window is real: its focus, not the model, says whether this one is active.
      Desktop::get().read_focus_from(handle_, [id = browser->identifier()] {
        // No answer from the engine counts as not focused.
        return engine().window_focus(id).value_or(false);
      });
    }
  }
}

void Window::layout() {
  // One child fills the window, as a fill layout does.
  const cef_rect_t bounds = this->bounds();
  // Each child gets the whole window at the origin: a window at (560, 240) sized 800x600 gives
  // each child {0, 0, 800, 600}.
  for (auto& child : children_) {
    child->set_bounds(cef_rect_t{0, 0, bounds.width, bounds.height});
  }
}

cef_window_t* Window::window_for_host() {
  return window_to_host(this);
}

cef_panel_t* Window::panel_for_host() {
  // The same object as a cef_panel_t, with a new host reference.
  add_host_ref();
  return &c_.base;
}

void Window::focus_view(View* view) {
  // At most one view in the window is focused; passing null clears focus entirely.
  if (focused_ != nullptr) {
    focused_->set_focused(false);
  }
  focused_ = view;
  if (view != nullptr) {
    view->set_focused(true);
  }
}

void Window::close() {
  // Guards against repeated calls and calls made from inside the closing callbacks.
  if (closed_ || closing_) {
    return;
  }
  int can_close = 1;
  // A missing can_close slot counts as yes.
  if (delegate_ && delegate_->can_close != nullptr) {
    can_close = call_delegate(&cef_window_delegate_t::can_close);
  }
  if (can_close != 0) {
    destroy();
  }
}

void Window::destroy() {
  if (closed_ || closing_) {
    return;
  }
  closing_ = true;
  // Held because the delegate callbacks below may drop the last other reference.
  Ref<Window> keep = Ref<Window>::retain(this);
  // Snapshot taken while the window is still shown and on the desktop, so info() later reports how
  // it looked as it closed.
  as_closed_ = info();
  call_delegate(&cef_window_delegate_t::on_window_closing);
  // The browsers in the window end with it.
  for (auto& child : children_) {
    if (BrowserView* browser_view = child->as_browser_view()) {
      browser_view->on_window_destroying();
    }
  }
  shown_ = false;
  Desktop::get().remove_window(handle_);
  // closed_ is set only after the closing callback and the browser views' teardown, so those still
  // see an open window.
  closed_ = true;
  call_delegate(&cef_window_delegate_t::on_window_destroyed);
  // From here on only references may still be let go (closing runs at once here, where the
  // framework may finish it later).
  destroyed_ = true;
  std::vector<Ref<View>> children;
  // children_ is emptied by the swap before the children are detached and released.
  children.swap(children_);
  for (auto& child : children) {
    child->set_parent(nullptr);
  }
  focused_ = nullptr;
  children.clear();
  icon_.reset();
  app_icon_.reset();
  // The delegate is dropped last, after every callback to it.
  delegate_.reset();
}

void Window::abandon() {
  // Keeps a snapshot destroy already took; abandon neither calls the delegate nor touches the
  // desktop.
  if (!as_closed_) {
    as_closed_ = info();
  }
  closed_ = true;
  shown_ = false;
  for (auto& child : children_) {
    if (BrowserView* browser_view = child->as_browser_view()) {
      browser_view->abandon();
    }
    child->set_parent(nullptr);
  }
  children_.clear();
  focused_ = nullptr;
  icon_.reset();
  app_icon_.reset();
  delegate_.reset();
}

void Window::on_activation_changed(bool active) {
  if (!closed_) {
    call_delegate(&cef_window_delegate_t::on_window_activation_changed, active ? 1 : 0);
  }
}

// After closing, the snapshot is returned with visible and active off, but the call counters and
// front_calls are refreshed so calls made after closing still show.
WindowInfo Window::info() const {
  if (as_closed_) {
    WindowInfo closed = *as_closed_;
    closed.visible = false;
    closed.active = false;
    closed.closed = true;
    closed.show_calls = properties_.show_calls;
    closed.activate_calls = properties_.activate_calls;
    closed.bring_to_top_calls = properties_.bring_to_top_calls;
    closed.front_calls = properties_.front_calls;
    return closed;
  }
  WindowInfo info = properties_;
  info.handle = handle_;
  info.visible = shown_ && !closed_;
  info.active = !closed_ && Desktop::get().is_active(handle_);
  info.closed = closed_;
  info.always_on_top = always_on_top_;
  const cef_rect_t b = bounds();
  info.x = b.x;
  info.y = b.y;
  info.width = b.width;
  info.height = b.height;
  info.title = title_;
  info.child_views = static_cast<int>(children_.size());
  // The pixels are moved out of the optional's own copy; for the app icon only the size is
  // recorded.
  if (auto bitmap = icon_ ? icon_->bitmap() : std::nullopt) {
    info.icon_width = bitmap->width;
    info.icon_height = bitmap->height;
    info.icon_pixels = std::move(bitmap->pixels);
  }
  if (auto bitmap = app_icon_ ? app_icon_->bitmap() : std::nullopt) {
    info.app_icon_width = bitmap->width;
    info.app_icon_height = bitmap->height;
  }
  for (const auto& child : children_) {
    // True when any browser-view child holds focus.
    if (child->as_browser_view() != nullptr && child->has_focus()) {
      info.browser_view_focused = true;
    }
  }
  return info;
}

std::vector<WindowInfo> windows() {
  // One info per window in the running cycle.
  return window_registry().infos([](const Window& window) { return window.info(); });
}

bool request_window_close(std::uint64_t handle) {
  // Returns whether posting succeeded; the close itself runs later on the UI thread, skips a
  // window gone by then, and can_close still decides.
  return post_closure(TID_UI, [handle] {
    if (Ref<Window> window = find_window(handle)) {
      window->close();
    }
  });
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_window_t* cef_window_create_top_level(
    cef_window_delegate_t* delegate) {
  using namespace vt::standin;
  note_call("cef_window_create_top_level");
  // Adopted before any check, so the delegate's reference is released on every early return.
  auto ref = HostRef<cef_window_delegate_t>::adopt(delegate, "cef_window_delegate_t");
  if (!may_call("cef_window_create_top_level", Allowed::while_running) ||
      !on_ui_thread("cef_window_create_top_level")) {
    return nullptr;
  }
  // A null delegate skips this check and makes a window with no delegate; a non-null one whose
  // size word differs from sizeof(cef_window_delegate_t) is refused with a fault.
  if (ref && ref->base.base.base.size != sizeof(cef_window_delegate_t)) {
    report_fault(fmt::format("cef_window_delegate_t size word is {}, expected {}",
                             ref->base.base.base.size, sizeof(cef_window_delegate_t)));
    return nullptr;
  }
  // When take_call_failure reports a failure for this function, creation returns null before any
  // window exists.
  if (take_call_failure("cef_window_create_top_level")) {
    return nullptr;
  }
  Ref<Window> window = make<Window>(std::move(ref));
  window->create();
  // create() runs before the host gets its reference, so on_window_created comes before the host
  // holds the window.
  return to_host(window);
}
