/*
 * Implements the C table of a browser's single main frame. Frame keeps a non-owning pointer to its
 * browser and the current URL under one mutex. Slots that need the browser take a counted Ref
 * through browser(), which is empty once detach() has cleared the pointer, so loads on a detached
 * frame are dropped silently. The identity slots answer as the main, focused, unnamed frame with
 * no parent.
 */
#include <fmt/core.h>

#include "browser.h"
#include "request.h"
#include "utf.h"

namespace vt::standin {

struct Frame::Slots {
  static Frame* self(cef_frame_t* c) { return object_of<Frame>(c); }

  static int CEF_CALLBACK is_valid(cef_frame_t* c) {
    Ref<Browser> browser = self(c)->browser();
    // Valid only while a browser is reachable and not in the closed state; a detached frame
    // answers 0.
    return browser && browser->state() != Browser::State::closed ? 1 : 0;
  }
  static void CEF_CALLBACK load_url(cef_frame_t* c, const cef_string_t* url) {
    if (Ref<Browser> browser = self(c)->browser()) {
      browser->load(to_utf8(url));
    }
  }
  static void CEF_CALLBACK load_request(cef_frame_t* c, cef_request_t* request) {
    // The request is adopted first, so the reference the host passed is taken over even when no
    // browser is left to load it.
    Ref<Request> r = adopt_from_host<Request>(request);
    Ref<Browser> browser = self(c)->browser();
    if (r && browser) {
      browser->load(r->url());
    }
  }
  static void CEF_CALLBACK execute_java_script(cef_frame_t*, const cef_string_t*,
                                               const cef_string_t*, int) {}
  static int CEF_CALLBACK is_main(cef_frame_t*) { return 1; }
  static int CEF_CALLBACK is_focused(cef_frame_t*) { return 1; }
  static cef_string_userfree_t CEF_CALLBACK get_name(cef_frame_t*) { return make_userfree(""); }
  static cef_string_userfree_t CEF_CALLBACK get_identifier(cef_frame_t* c) {
    Ref<Browser> browser = self(c)->browser();
    // Example: a browser with identifier 7 gives "main-7", and a detached frame gives "main-0".
    return make_userfree(fmt::format("main-{}", browser ? browser->identifier() : 0));
  }
  static cef_frame_t* CEF_CALLBACK get_parent(cef_frame_t*) { return nullptr; }
  static cef_string_userfree_t CEF_CALLBACK get_url(cef_frame_t* c) {
    return make_userfree(self(c)->url());
  }
  static cef_browser_t* CEF_CALLBACK get_browser(cef_frame_t* c) {
    return to_host(self(c)->browser());
  }
};

Frame::Frame(Browser* browser) : Object(kKind, &c_), browser_(browser) {
  install_base(&c_.base, sizeof(c_));
  c_.is_valid = &Slots::is_valid;
  c_.load_url = &Slots::load_url;
  c_.load_request = &Slots::load_request;
  c_.execute_java_script = &Slots::execute_java_script;
  c_.is_main = &Slots::is_main;
  c_.is_focused = &Slots::is_focused;
  c_.get_name = &Slots::get_name;
  c_.get_identifier = &Slots::get_identifier;
  c_.get_parent = &Slots::get_parent;
  c_.get_url = &Slots::get_url;
  c_.get_browser = &Slots::get_browser;
}

Ref<Browser> Frame::browser() const {
  std::lock_guard lock(mutex_);
  // retain_if_alive gives an empty Ref when browser_ is null or no longer alive; the lock keeps
  // detach from clearing the pointer mid-read.
  return Ref<Browser>::retain_if_alive(browser_);
}

void Frame::detach() {
  std::lock_guard lock(mutex_);
  // After this, every slot that needs the browser sees an empty Ref.
  browser_ = nullptr;
}

std::string Frame::url() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so a concurrent set_url cannot change the string the
  // caller holds.
  return url_;
}

void Frame::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

}  // namespace vt::standin
