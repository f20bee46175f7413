// Key presses as the page script writes them ("ctrl+shift+i", "f12", "alt+f", "ctrl+plus"),
// the cef_key_event_t the framework fills for each, and Chrome's accelerators: which command a
// key press runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "include/internal/cef_types.h"

namespace vt::standin {

struct KeyPress {
  std::uint32_t modifiers = 0;        // EVENTFLAG_CONTROL_DOWN / SHIFT_DOWN / ALT_DOWN
  int windows_key_code = 0;           // the virtual-key code: 'O', VK_F12 (0x7B), ...
  char16_t character = 0;             // what the key types with its modifiers (ctrl+o: 0x0F)
  char16_t unmodified_character = 0;  // the same with only shift applied ('o', 'I')
};

// Modifiers "ctrl", "shift", "alt" (each once, any order) joined by '+' to one key: a letter, a
// digit, f1..f12, escape, tab, enter, space, backspace, delete, insert, home, end, pageup,
// pagedown, left, right, up, down, plus, minus. Lower case; nullopt for anything else.
std::optional<KeyPress> parse_key(std::string_view accelerator);

// The event of the key going down, as the framework hands it to the keyboard handler
// (KEYEVENT_RAWKEYDOWN; is_system_key for alt on Windows, where the platform says so).
cef_key_event_t key_event(const KeyPress& key);

// The Chrome command `key` runs, if it is one of Chrome's accelerators. A reserved one runs
// before the page sees the key (Chrome keeps ctrl+n, ctrl+t, ... from pages), so only
// on_pre_key_event can stop it.
struct Accelerator {
  std::string_view command;
  bool reserved = false;
};
std::optional<Accelerator> chrome_accelerator(const KeyPress& key);

}  // namespace vt::standin
