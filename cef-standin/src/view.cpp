/*
 * Implements the C function table shared by every view: each cef_view_t slot is a static function
 * in View::Slots that maps the C pointer back to its View and reads or writes that view's fields.
 * Derived classes call install_view_slots once their C structure exists, then add their own slots.
 * A view finds its window by walking parent_ links up to the first view that is a window, and
 * focus and drawn state are resolved through that window. Every function that hands a view to the
 * host takes a new host reference first.
 */
#include "view.h"

#include <fmt/core.h>

#include "records.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {

// Null passes through with no reference taken; otherwise the added reference belongs to the host,
// which is why get_parent_view and get_child_view_at can return the result directly.
cef_view_t* view_to_host(View* view) {
  if (view == nullptr) {
    return nullptr;
  }
  view->add_host_ref();
  return view->view_c();
}

struct View::Slots {
  static View* self(cef_view_t* c) { return object_of<View>(c); }

  static cef_browser_view_t* CEF_CALLBACK as_browser_view(cef_view_t* c) {
    return self(c)->browser_view_for_host();
  }
  static cef_panel_t* CEF_CALLBACK as_panel(cef_view_t* c) {
    WindowView* window = self(c)->as_window();
    return window != nullptr ? window->panel_for_host() : nullptr;
  }
  static cef_string_userfree_t CEF_CALLBACK get_type_string(cef_view_t* c) {
    return make_userfree(self(c)->type_string());
  }
  static int CEF_CALLBACK is_valid(cef_view_t* c) { return self(c)->is_valid() ? 1 : 0; }
  // A window counts as attached even though it has no parent, since it is the top of its own tree;
  // any other view is attached only while a panel has set parent_.
  static int CEF_CALLBACK is_attached(cef_view_t* c) {
    View* view = self(c);
    return view->parent_ != nullptr || view->as_window() != nullptr ? 1 : 0;
  }
  static int CEF_CALLBACK is_same(cef_view_t* c, cef_view_t* that) {
    // adopt_from_host takes over the reference the host passed with `that`, so it is released when
    // `other` leaves scope; sameness is identity of the underlying View.
    Ref<View> other = adopt_from_host<View>(that);
    return other.get() == self(c) ? 1 : 0;
  }
  static cef_view_delegate_t* CEF_CALLBACK get_delegate(cef_view_t* c) {
    cef_view_delegate_t* delegate = self(c)->view_delegate();
    // The returned pointer is a new reference for the host, so one is added before it is handed
    // out.
    if (delegate != nullptr) {
      delegate->base.add_ref(&delegate->base);
    }
    return delegate;
  }
  static cef_window_t* CEF_CALLBACK get_window(cef_view_t* c) {
    // Null when the view is in no window or retain_if_alive declines the window it found.
    Ref<WindowView> window = self(c)->window();
    return window ? window->window_for_host() : nullptr;
  }
  static int CEF_CALLBACK get_id(cef_view_t* c) { return self(c)->id_; }
  static void CEF_CALLBACK set_id(cef_view_t* c, int id) { self(c)->id_ = id; }
  static cef_view_t* CEF_CALLBACK get_parent_view(cef_view_t* c) {
    return view_to_host(self(c)->parent_);
  }
  static void CEF_CALLBACK set_bounds(cef_view_t* c, const cef_rect_t* bounds) {
    // A null pointer is ignored and the bounds stay as they were.
    if (bounds != nullptr) {
      self(c)->set_bounds(*bounds);
    }
  }
  static cef_rect_t CEF_CALLBACK get_bounds(cef_view_t* c) { return self(c)->bounds_; }
  static void CEF_CALLBACK set_size(cef_view_t* c, const cef_size_t* size) {
    if (size != nullptr) {
      // Only the size changes: bounds {10, 20, 300, 200} with size 800x600 become {10, 20, 800,
      // 600}.
      cef_rect_t bounds = self(c)->bounds_;
      bounds.width = size->width;
      bounds.height = size->height;
      self(c)->set_bounds(bounds);
    }
  }
  static cef_size_t CEF_CALLBACK get_size(cef_view_t* c) {
    return cef_size_t{self(c)->bounds_.width, self(c)->bounds_.height};
  }
  static cef_size_t CEF_CALLBACK get_preferred_size(cef_view_t* c) {
    // With no delegate or no get_preferred_size slot the result is a value-initialised cef_size_t,
    // so 0x0.
    return self(c)->notify_view_delegate(&cef_view_delegate_t::get_preferred_size);
  }
  static void CEF_CALLBACK set_visible(cef_view_t* c, int visible) {
    self(c)->visible_ = visible != 0;
  }
  static int CEF_CALLBACK is_visible(cef_view_t* c) { return self(c)->visible_ ? 1 : 0; }
  static int CEF_CALLBACK is_drawn(cef_view_t* c) {
    View* view = self(c);
    Ref<WindowView> window = view->window();
    // Only this view's own visible flag is checked, not its ancestors'; a visible view outside any
    // window, or inside a hidden or closed one, is not drawn.
    return view->visible_ && window && window->shown() ? 1 : 0;
  }
  static void CEF_CALLBACK request_focus(cef_view_t* c) { self(c)->request_focus(); }
  static int CEF_CALLBACK has_focus(cef_view_t* c) { return self(c)->focused_ ? 1 : 0; }
  static void CEF_CALLBACK set_background_color(cef_view_t* c, cef_color_t color) {
    self(c)->background_color_ = color;
  }
  static cef_color_t CEF_CALLBACK get_background_color(cef_view_t* c) {
    return self(c)->background_color_;
  }
};

View::View(std::string_view kind, cef_view_t* c) : Object(kind, c), view_c_(c) {}

// The fault is reported but the call still goes ahead.
void View::check_slot_call() {
  if (!currently_on(TID_UI)) {
    report_fault(fmt::format("call on {} #{} off the UI thread", kind(), id()));
  }
}

void View::install_view_slots() {
  cef_view_t* c = view_c_;
  c->as_browser_view = &Slots::as_browser_view;
  c->as_panel = &Slots::as_panel;
  c->get_type_string = &Slots::get_type_string;
  c->is_valid = &Slots::is_valid;
  c->is_attached = &Slots::is_attached;
  c->is_same = &Slots::is_same;
  c->get_delegate = &Slots::get_delegate;
  c->get_window = &Slots::get_window;
  c->get_id = &Slots::get_id;
  c->set_id = &Slots::set_id;
  c->get_parent_view = &Slots::get_parent_view;
  c->set_bounds = &Slots::set_bounds;
  c->get_bounds = &Slots::get_bounds;
  c->set_size = &Slots::set_size;
  c->get_size = &Slots::get_size;
  c->get_preferred_size = &Slots::get_preferred_size;
  c->set_visible = &Slots::set_visible;
  c->is_visible = &Slots::is_visible;
  c->is_drawn = &Slots::is_drawn;
  c->request_focus = &Slots::request_focus;
  c->has_focus = &Slots::has_focus;
  c->set_background_color = &Slots::set_background_color;
  c->get_background_color = &Slots::get_background_color;
}

// The first window on the way up wins, which is this view itself when it is a window.
Ref<WindowView> View::window() {
  for (View* view = this; view != nullptr; view = view->parent_) {
    if (WindowView* window = view->as_window()) {
      return Ref<WindowView>::retain_if_alive(window);
    }
  }
  return nullptr;
}

// A raw pointer with no reference: the parent's list of children owns the child, and the parent
// clears this when it drops the child.
void View::set_parent(View* parent) {
  parent_ = parent;
}

void View::set_bounds(const cef_rect_t& bounds) {
  bounds_ = bounds;
}

// Without a window nothing happens; the window's focus_view clears the flag on whichever view had
// focus before.
void View::request_focus() {
  if (Ref<WindowView> w = window()) {
    w->focus_view(this);
  }
}

}  // namespace vt::standin
