// The desktop: which window is active and holds the foreground. Scriptable, so that tests can
// have another process's window keep the foreground, refuse activations or delay them.
// UI thread, except the foreground queries (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "include/internal/cef_types.h"

#include "standin/control.h"

namespace vt::standin {

// A desktop window handle as the framework types it: an HWND on Windows, an X window id here.
inline cef_window_handle_t native_window_handle(std::uint64_t handle) {
#if defined(_WIN32)
  return reinterpret_cast<cef_window_handle_t>(static_cast<std::uintptr_t>(handle));
#else
  return static_cast<cef_window_handle_t>(handle);
#endif
}

class Desktop {
 public:
  // Tells a window of ours that its activation changed (posted to the UI thread).
  using ActivationSink = std::function<void(std::uint64_t handle, bool active)>;
  // Reads whether a real window (one the engine shows) has the focus.
  using FocusReader = std::function<bool()>;

  static Desktop& get();

  // A new cycle: our windows are gone; the script's foreign window (if any) holds the
  // foreground.
  void reset(ActivationSink sink);

  std::uint64_t add_window();
  void remove_window(std::uint64_t handle);
  void set_visible(std::uint64_t handle, bool visible);
  // From now on `handle` is a real window: its activation is what `reader` says, the script no
  // longer decides it, and the model follows each reading (notifying changes).
  void read_focus_from(std::uint64_t handle, FocusReader reader);
  // Asks for activation; the script decides whether, and when, it happens. True when a refusal
  // also took the window's always-on-top away (drop_topmost).
  bool activate(std::uint64_t handle);
  void deactivate(std::uint64_t handle);
  void bring_to_top(std::uint64_t handle);

  bool is_active(std::uint64_t handle);
  std::uint64_t foreground();
  std::uint32_t process_of(std::uint64_t handle) const;

  void set_script(DesktopScript script);
  DesktopScript script() const;
  DesktopState state() const;

 private:
  struct Window {
    std::uint64_t handle;
    std::uint32_t pid;
    bool visible = false;
    FocusReader reader;
  };
  Desktop() = default;
  Window* find(std::uint64_t handle);
  const Window* find(std::uint64_t handle) const;
  // Makes `handle` (0: none, or a foreign window) the active foreground window. Returns the
  // notifications to send, without holding the lock.
  std::vector<std::pair<std::uint64_t, bool>> make_active(std::uint64_t handle);
  void notify(const std::vector<std::pair<std::uint64_t, bool>>& changes);
  // Reads the real windows' focus (without the lock) and lets the model follow.
  void refresh_real_windows();
  void observe(std::uint64_t handle, bool active);

  mutable std::mutex mutex_;
  DesktopScript script_;
  ActivationSink sink_;
  std::vector<Window> windows_;  // z-order: last is on top
  std::uint64_t next_handle_ = 0x10000;
  std::uint64_t active_ = 0;
  std::uint64_t foreign_ = 0;
  int refusals_left_ = 0;
  int steals_left_ = 0;
  int topmost_drops_left_ = 0;
  int activation_requests_ = 0;
  int refused_ = 0;
};

}  // namespace vt::standin
