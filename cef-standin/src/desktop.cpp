/*
 * Models the desktop's windows, their z-order and the active window, scripted through
 * VT_STANDIN_DESKTOP. activate consults the script's counters (refusals, topmost drops, steals,
 * delay) before changing active_. make_active computes the changes under the lock, and notify
 * delivers them to the sink after the lock is released, so the sink can call back in. Windows
 * given a FocusReader follow real focus, read without the lock. Two C exports answer the
 * foreground window and a window's process.
 */
#include "desktop.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "records.h"
#include "standin/desktop.h"
#include "threads.h"

namespace vt::standin {
namespace {

// Handle of the script's foreign window. It lies below 0x10000, the first handle add_window gives,
// so it never collides with ours.
constexpr std::uint64_t kForeignHandle = 0xF000;

// VT_STANDIN_DESKTOP="foreign=<pid>,refuse=<n>,steal=<n>,delay-ms=<ms>"
DesktopScript script_from_environment() {
  // Items are split at commas. Each item must be key=decimal in 0..2^31-1; a bad item is reported
  // and skipped, and a repeated key keeps its last value. Example: ",refuse=2,steal=x" reports the
  // empty first item, sets refuse to 2 and reports steal.
  DesktopScript script;
  const char* value = std::getenv("VT_STANDIN_DESKTOP");
  if (value == nullptr) {
    return script;
  }
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      report_fault("VT_STANDIN_DESKTOP: item without a value");
      continue;
    }
    const std::string_view key = item.substr(0, eq);
    const std::string_view text = item.substr(eq + 1);
    long long number = 0;
    // The end check rejects trailing text such as "5ms"; from_chars itself rejects a leading '+'
    // or space.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || number < 0 ||
        number > 0x7FFFFFFF) {
      report_fault("VT_STANDIN_DESKTOP: value is not a number");
      continue;
    }
    if (key == "foreign") {
      script.foreign_foreground_pid = static_cast<std::uint32_t>(number);
    } else if (key == "refuse") {
      script.refuse_activations = static_cast<int>(number);
    } else if (key == "drop-topmost") {
      script.drop_topmost = static_cast<int>(number);
    } else if (key == "steal") {
      script.steal_focus = static_cast<int>(number);
    } else if (key == "delay-ms") {
      script.activation_delay_ms = static_cast<int>(number);
    } else {
      report_fault("VT_STANDIN_DESKTOP: unknown item");
    }
  }
  return script;
}

}  // namespace

// The environment is read once, at first use; later changes come only through set_script.
Desktop& Desktop::get() {
  static auto* instance = [] {
    auto* desktop = new Desktop;
    desktop->script_ = script_from_environment();
    return desktop;
  }();
  return *instance;
}

// The counters are reloaded from the script, so each cycle starts afresh. next_handle_ is not
// reset, so handles keep growing across cycles. The foreign window starts visible and active.
void Desktop::reset(ActivationSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
  windows_.clear();
  foreign_ = 0;
  active_ = 0;
  if (script_.foreign_foreground_pid) {
    foreign_ = kForeignHandle;
    windows_.push_back(Window{foreign_, *script_.foreign_foreground_pid, true});
    active_ = foreign_;
  }
  refusals_left_ = script_.refuse_activations;
  steals_left_ = script_.steal_focus;
  topmost_drops_left_ = script_.drop_topmost;
  activation_requests_ = 0;
  refused_ = 0;
}

Desktop::Window* Desktop::find(std::uint64_t handle) {
  // Linear search; callers hold the lock.
  auto it = std::ranges::find_if(windows_, [&](const Window& w) { return w.handle == handle; });
  return it == windows_.end() ? nullptr : &*it;
}

const Desktop::Window* Desktop::find(std::uint64_t handle) const {
  auto it = std::ranges::find_if(windows_, [&](const Window& w) { return w.handle == handle; });
  return it == windows_.end() ? nullptr : &*it;
}

std::uint64_t Desktop::add_window() {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = next_handle_++;
  // A new window starts invisible, owned by this process, and on top of the z-order.
  windows_.push_back(Window{handle, static_cast<std::uint32_t>(::getpid()), false});
  return handle;
}

void Desktop::remove_window(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  // Removing the active window leaves none active, and no notification is sent.
  std::erase_if(windows_, [&](const Window& w) { return w.handle == handle; });
  if (active_ == handle) {
    active_ = 0;
  }
}

void Desktop::read_focus_from(std::uint64_t handle, FocusReader reader) {
  std::lock_guard lock(mutex_);
  if (Window* w = find(handle)) {
    w->reader = std::move(reader);
  }
}

// Unknown handles are ignored. An inactive reading clears the active window only if it was this
// one.
void Desktop::observe(std::uint64_t handle, bool active) {
  std::vector<std::pair<std::uint64_t, bool>> changes;
  {
    std::lock_guard lock(mutex_);
    if (find(handle) == nullptr) {
      return;
    }
    if (active) {
      changes = make_active(handle);
    } else if (active_ == handle) {
      changes = make_active(0);
    }
  }
  notify(changes);
}

// Readers are copied under the lock and called without it, since a reader may call into Desktop.
void Desktop::refresh_real_windows() {
  std::vector<std::pair<std::uint64_t, FocusReader>> readers;
  {
    std::lock_guard lock(mutex_);
    for (const Window& w : windows_) {
      if (w.reader) {
        readers.emplace_back(w.handle, w.reader);
      }
    }
  }
  for (const auto& [handle, reader] : readers) {
    observe(handle, reader());
  }
}

void Desktop::set_visible(std::uint64_t handle, bool visible) {
  std::vector<std::pair<std::uint64_t, bool>> changes;
  {
    std::lock_guard lock(mutex_);
    if (Window* w = find(handle)) {
      w->visible = visible;
      if (!visible && active_ == handle) {
        changes = make_active(0);
      }
    }
  }
  notify(changes);
}

// Does nothing when the handle is already active. The foreign window and 0 are never reported.
// Example: with 0x10000 active, make_active(0x10001) gives (0x10000,false),(0x10001,true); with
// the foreign window active it gives only (0x10001,true).
std::vector<std::pair<std::uint64_t, bool>> Desktop::make_active(std::uint64_t handle) {
  std::vector<std::pair<std::uint64_t, bool>> changes;
  if (active_ == handle) {
    return changes;
  }
  if (active_ != 0 && active_ != foreign_) {
    changes.emplace_back(active_, false);
  }
  active_ = handle;
  if (handle != 0 && handle != foreign_) {
    changes.emplace_back(handle, true);
  }
  return changes;
}

// The sink is copied under the lock so reset can replace it meanwhile.
void Desktop::notify(const std::vector<std::pair<std::uint64_t, bool>>& changes) {
  ActivationSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (!sink) {
    return;
  }
  for (const auto& [handle, active] : changes) {
    sink(handle, active);
  }
}

// Unknown, hidden or already-active windows answer false without counting a request. A real window
// counts a request, but the script leaves it alone. Example: refuse=2,drop-topmost=1 gives true,
// then false, and the third request proceeds.
bool Desktop::activate(std::uint64_t handle) {
  int delay_ms = 0;
  {
    std::lock_guard lock(mutex_);
    const Window* w = find(handle);
    if (w == nullptr || !w->visible || active_ == handle) {
      return false;
    }
    ++activation_requests_;
    if (w->reader) {
      return false;
    }
    if (refusals_left_ > 0) {
      --refusals_left_;
      ++refused_;
      if (topmost_drops_left_ > 0) {
        --topmost_drops_left_;
        return true;
      }
      return false;
    }
    delay_ms = script_.activation_delay_ms;
  }
  // Re-checks the window, because a delayed run may find it removed or hidden.
  auto take_effect = [this, handle] {
    std::vector<std::pair<std::uint64_t, bool>> changes;
    {
      std::lock_guard lock(mutex_);
      const Window* w = find(handle);
      if (w == nullptr || !w->visible) {
        return;
      }
      changes = make_active(handle);
      // A steal happens only when the activation changed something. With no foreign window,
      // make_active(0) leaves nothing active.
      if (!changes.empty() && steals_left_ > 0) {
        // Another window grabs the foreground right back: the window was active for a moment
        // and is not by the time the activation call returns.
        --steals_left_;
        auto back = make_active(foreign_);
        changes.insert(changes.end(), back.begin(), back.end());
      }
    }
    notify(changes);
  };
  // A delayed activation rides the UI queue; if that queue is not running, the task is dropped and
  // the activation never happens.
  if (delay_ms > 0) {
    post_closure(TID_UI, std::move(take_effect), std::chrono::milliseconds(delay_ms));
  } else {
    take_effect();
  }
  return false;
}

void Desktop::deactivate(std::uint64_t handle) {
  std::vector<std::pair<std::uint64_t, bool>> changes;
  {
    std::lock_guard lock(mutex_);
    if (active_ == handle) {
      changes = make_active(0);
    }
  }
  notify(changes);
}

void Desktop::bring_to_top(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(windows_, [&](const Window& w) { return w.handle == handle; });
  if (it != windows_.end()) {
    // rotate moves the window to the end (the top) and keeps the others in order.
    std::rotate(it, std::next(it), windows_.end());
  }
}

// Script-decided windows answer from the model, and handle 0 is never active. Real windows are
// read and the model is updated to match.
bool Desktop::is_active(std::uint64_t handle) {
  FocusReader reader;
  {
    std::lock_guard lock(mutex_);
    const Window* w = find(handle);
    if (w == nullptr || !w->reader) {
      return handle != 0 && active_ == handle;
    }
    reader = w->reader;
  }
  const bool active = reader();
  observe(handle, active);
  return active;
}

// Real windows are read first so the answer reflects their current focus.
std::uint64_t Desktop::foreground() {
  refresh_real_windows();
  std::lock_guard lock(mutex_);
  return active_;
}

std::uint32_t Desktop::process_of(std::uint64_t handle) const {
  std::lock_guard lock(mutex_);
  const Window* w = find(handle);
  return w == nullptr ? 0 : w->pid;
}

void Desktop::set_script(DesktopScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

DesktopScript Desktop::script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

DesktopState Desktop::state() const {
  std::lock_guard lock(mutex_);
  const Window* top = windows_.empty() ? nullptr : &windows_.back();
  // With no active window, or a handle no longer listed, the pid is 0.
  const Window* fg = find(active_);
  return DesktopState{active_, fg == nullptr ? 0 : fg->pid, top == nullptr ? 0 : top->handle,
                      activation_requests_, refused_};
}

void set_desktop_script(DesktopScript script) {
  Desktop::get().set_script(std::move(script));
}

DesktopState desktop_state() {
  return Desktop::get().state();
}

}  // namespace vt::standin

extern "C" {

// Any-thread queries exported for tests.
VT_STANDIN_API uint64_t vt_standin_foreground_window(void) {
  return vt::standin::Desktop::get().foreground();
}

VT_STANDIN_API uint32_t vt_standin_window_process_id(uint64_t window) {
  return vt::standin::Desktop::get().process_of(window);
}

}  // extern "C"
