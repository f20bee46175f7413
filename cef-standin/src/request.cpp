/*
 * Implements cef_request_t: each C slot is a static function in Slots that maps the host's pointer
 * back to its Request and uses the locked accessors. URL, method, referrer and headers share one
 * mutex; the read-only flag and the identifier are atomics read without it. Host writes pass
 * through writable(), which turns a write after set_read_only into a reported fault and a no-op.
 * mark_sent gives the request its identifier from a process-wide counter.
 */
#include "request.h"

#include <fmt/core.h>

#include <algorithm>

#include "api_rules.h"
#include "standin/export.h"
#include "utf.h"

namespace vt::standin {
namespace {

// Header names compare by ASCII case only, and never equal at different lengths: "Content-Type"
// matches "content-type", "Content-Typ" does not.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Starts at 1 so that an identifier of 0 means the request was never sent.
std::atomic<std::uint64_t> g_next_identifier{1};

}  // namespace

struct Request::Slots {
  static Request* self(cef_request_t* c) { return object_of<Request>(c); }

  static int CEF_CALLBACK is_read_only(cef_request_t* c) {
    return self(c)->read_only_.load() ? 1 : 0;
  }
  static cef_string_userfree_t CEF_CALLBACK get_url(cef_request_t* c) {
    return make_userfree(self(c)->url());
  }
  static void CEF_CALLBACK set_url(cef_request_t* c, const cef_string_t* url) {
    Request* r = self(c);
    if (r->writable()) {
      std::lock_guard lock(r->mutex_);
      r->url_ = to_utf8(url);
    }
  }
  static cef_string_userfree_t CEF_CALLBACK get_method(cef_request_t* c) {
    return make_userfree(self(c)->method());
  }
  static void CEF_CALLBACK set_method(cef_request_t* c, const cef_string_t* method) {
    Request* r = self(c);
    if (r->writable()) {
      std::lock_guard lock(r->mutex_);
      r->method_ = to_utf8(method);
    }
  }
  static cef_string_userfree_t CEF_CALLBACK get_referrer_url(cef_request_t* c) {
    Request* r = self(c);
    std::lock_guard lock(r->mutex_);
    return make_userfree(r->referrer_);
  }
  static cef_string_userfree_t CEF_CALLBACK get_header_by_name(cef_request_t* c,
                                                               const cef_string_t* name) {
    // The host gets the first matching header in list order, or NULL when none matches.
    auto value = self(c)->header(to_utf8(name));
    return value ? make_userfree(*value) : nullptr;
  }
  static void CEF_CALLBACK set_header_by_name(cef_request_t* c, const cef_string_t* name,
                                              const cef_string_t* value, int overwrite) {
    Request* r = self(c);
    if (r->writable()) {
      r->set_header(to_utf8(name), to_utf8(value), overwrite != 0);
    }
  }
  static void CEF_CALLBACK get_header_map(cef_request_t* c, cef_string_multimap_t map) {
    // A NULL map is reported as a fault and the call does nothing.
    if (map == nullptr) {
      report_fault("cef_request_t::get_header_map called without a map");
      return;
    }
    // Cleared first so the map holds exactly this request's headers, repeated names included, in
    // list order.
    cef_string_multimap_clear(map);
    for (const auto& [name, value] : self(c)->headers()) {
      const ScopedString key(name);
      const ScopedString text(value);
      cef_string_multimap_append(map, key.get(), text.get());
    }
  }
  static cef_resource_type_t CEF_CALLBACK get_resource_type(cef_request_t* c) {
    // resource_type_ is const, so it is read without the mutex.
    return self(c)->resource_type_;
  }
  static uint64_t CEF_CALLBACK get_identifier(cef_request_t* c) {
    return self(c)->identifier_.load();
  }
};

Request::Request(std::string url, std::string method, cef_resource_type_t resource_type)
    : Object(kKind, &c_),
      resource_type_(resource_type),
      url_(std::move(url)),
      method_(std::move(method)) {
  install_base(&c_.base, sizeof(c_));
  c_.is_read_only = &Slots::is_read_only;
  c_.get_url = &Slots::get_url;
  c_.set_url = &Slots::set_url;
  c_.get_method = &Slots::get_method;
  c_.set_method = &Slots::set_method;
  c_.get_referrer_url = &Slots::get_referrer_url;
  c_.get_header_by_name = &Slots::get_header_by_name;
  c_.set_header_by_name = &Slots::set_header_by_name;
  c_.get_header_map = &Slots::get_header_map;
  c_.get_resource_type = &Slots::get_resource_type;
  c_.get_identifier = &Slots::get_identifier;
}

bool Request::writable() {
  if (read_only_.load()) {
    // The write is dropped; the host gets no error back, only the recorded fault.
    report_fault(fmt::format("write to read-only {} #{}", kind(), id()));
    return false;
  }
  return true;
}

std::string Request::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

std::string Request::method() const {
  std::lock_guard lock(mutex_);
  return method_;
}

Headers Request::headers() const {
  std::lock_guard lock(mutex_);
  return headers_;
}

std::optional<std::string> Request::header(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(headers_, [&](const auto& h) { return same_name(h.first, name); });
  if (it == headers_.end()) {
    return std::nullopt;
  }
  return it->second;
}

void Request::set_header(std::string name, std::string value, bool overwrite) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(headers_, [&](const auto& h) { return same_name(h.first, name); });
  // A new name goes to the end, so headers keep the order in which they were first set.
  if (it == headers_.end()) {
    headers_.emplace_back(std::move(name), std::move(value));
    return;
  }
  // Without overwrite an existing name keeps its values and the new value is dropped.
  if (!overwrite) {
    return;
  }
  // Example: [Accept: a, accept: b] with set_header("ACCEPT", "c", true) becomes [Accept: c].
  it->second = std::move(value);
  // Every further value of the same name goes: one value remains.
  headers_.erase(std::remove_if(std::next(it), headers_.end(),
                                [&](const auto& h) { return same_name(h.first, name); }),
                 headers_.end());
}

void Request::set_referrer(std::string referrer) {
  std::lock_guard lock(mutex_);
  referrer_ = std::move(referrer);
}

void Request::mark_sent() {
  // Only the first call sets the identifier, since the exchange succeeds only while it is 0;
  // fetch_add still runs on every call, so later calls use up counter values.
  std::uint64_t expected = 0;
  identifier_.compare_exchange_strong(expected, g_next_identifier.fetch_add(1));
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_request_t* cef_request_create(void) {
  if (!vt::standin::may_call("cef_request_create", vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  // An empty URL with the constructor's defaults, GET and RT_MAIN_FRAME.
  return vt::standin::to_host(vt::standin::make<vt::standin::Request>(""));
}
