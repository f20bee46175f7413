// A host's client, handlers and window delegate for the stand-in's browser and window tests.
// Every callback releases the references it receives, as a host must.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_objects.h"

namespace vt::standin::testing {

// The desktop model's number for a native window handle (an HWND on Windows).
inline std::uint64_t desktop_handle(cef_window_handle_t handle) {
#if defined(_WIN32)
  return reinterpret_cast<std::uintptr_t>(handle);
#else
  return handle;
#endif
}

// Callbacks in the order they came, e.g. "on_after_created", "on_window_created".
class Events {
 public:
  void add(std::string event);
  std::vector<std::string> list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

std::string url_of(cef_request_t* request);

struct ClientHooks {
  std::shared_ptr<Events> events = std::make_shared<Events>();
  // on_before_resource_load (IO thread); default: continue.
  std::function<cef_return_value_t(cef_browser_t*, cef_request_t*, cef_callback_t*)> decide;
  // on_before_browse (UI thread); return 1 to block.
  std::function<int(cef_request_t*)> block;
  // on_after_created / on_before_close (UI thread); the browser is borrowed.
  std::function<void(cef_browser_t*)> after_created;
  std::function<void(cef_browser_t*)> before_close;
  // on_before_popup (UI thread); return 1 to block. Default: allowed.
  std::function<int(const std::string& url)> popup;
};

class TestClient final : public HostObject<cef_client_t> {
 public:
  explicit TestClient(std::shared_ptr<ClientHooks> hooks);

 private:
  std::shared_ptr<ClientHooks> hooks_;
};

struct WindowHooks {
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::function<void(cef_window_t*)> created;  // borrowed window
  std::function<int(cef_window_t*)> can_close;
};

class TestWindowDelegate final : public HostObject<cef_window_delegate_t> {
 public:
  explicit TestWindowDelegate(std::shared_ptr<WindowHooks> hooks);

 private:
  std::shared_ptr<WindowHooks> hooks_;
};

// Text for the C API, owned by the caller's scope.
class Text {
 public:
  explicit Text(std::string_view utf8);
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const cef_string_t* get() const { return &value_; }

 private:
  cef_string_t value_{};
};

}  // namespace vt::standin::testing
