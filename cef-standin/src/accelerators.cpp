/*
 * Turns a key press written as text into the key event the framework would deliver and into the
 * Chrome command that key runs. parse_key strips the '+'-joined modifiers one by one, looks up the
 * remaining key name with key_named, and derives the typed character from shift and ctrl;
 * key_event copies that KeyPress into a zeroed cef_key_event_t; chrome_accelerator scans
 * kChromeKeys for an exact match. The three public functions share no state, so they can be called
 * in any order and from any thread.
 */
#include "accelerators.h"

#include <algorithm>

namespace vt::standin {
namespace {

// Aliases of the framework's event flags, so the parsed modifiers and the kChromeKeys table
// compare bit for bit.
constexpr std::uint32_t kCtrl = EVENTFLAG_CONTROL_DOWN;
constexpr std::uint32_t kShift = EVENTFLAG_SHIFT_DOWN;
constexpr std::uint32_t kAlt = EVENTFLAG_ALT_DOWN;

// A key's code and the characters it types; 0 in plain and shifted means the key types no
// character.
struct NamedKey {
  std::string_view name;
  int windows_key_code;
  char16_t plain;    // typed without modifiers
  char16_t shifted;  // typed with shift
};

// Windows virtual-key codes; characters of a US keyboard.
constexpr NamedKey kNamedKeys[] = {
    {"escape", 0x1B, 0x1B, 0x1B},
    {"tab", 0x09, 0x09, 0x09},
    {"enter", 0x0D, 0x0D, 0x0D},
    {"space", 0x20, u' ', u' '},
    {"backspace", 0x08, 0x08, 0x08},
    {"delete", 0x2E, 0x7F, 0x7F},
    {"insert", 0x2D, 0, 0},
    {"home", 0x24, 0, 0},
    {"end", 0x23, 0, 0},
    {"pageup", 0x21, 0, 0},
    {"pagedown", 0x22, 0, 0},
    {"left", 0x25, 0, 0},
    {"up", 0x26, 0, 0},
    {"right", 0x27, 0, 0},
    {"down", 0x28, 0, 0},
    {"plus", 0xBB, u'=', u'+'},
    {"minus", 0xBD, u'-', u'_'},
};

constexpr std::u16string_view kShiftedDigits = u")!@#$%^&*(";

// The key without modifiers: its code and characters.
std::optional<NamedKey> key_named(std::string_view name) {
  // A letter's key code is its upper-case form: "o" gives code 'O', plain 'o', shifted 'O'.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    const char upper = static_cast<char>(name[0] - 'a' + 'A');
    return NamedKey{name, upper, static_cast<char16_t>(name[0]), static_cast<char16_t>(upper)};
  }
  // A digit's key code is the digit character itself, and shift picks from kShiftedDigits by
  // value: "2" shifts to '@'.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    return NamedKey{name, name[0], static_cast<char16_t>(name[0]),
                    kShiftedDigits[static_cast<std::size_t>(name[0] - '0')]};
  }
  // Two or three characters starting with 'f' are read only as function keys; "f" alone has
  // already matched the letter branch.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      number = number * 10 + (c - '0');
    }
    // name[1] != '0' rejects a leading zero: "f01" counts to 1 but fails here, and "f13" fails the
    // range check. "f10" gives 0x70 + 9 = 0x79.
    if (number >= 1 && number <= 12 && name[1] != '0') {
      return NamedKey{name, 0x70 + number - 1, 0, 0};  // VK_F1 is 0x70
    }
    return std::nullopt;
  }
  const auto it = std::ranges::find(kNamedKeys, name, &NamedKey::name);
  return it != std::end(kNamedKeys) ? std::optional<NamedKey>(*it) : std::nullopt;
}

// With ctrl, a letter types its control character (ctrl+o: 0x0F), as do a few other keys;
// the rest type nothing.
char16_t control_character(const NamedKey& key) {
  // Ctrl on a letter gives its position in the alphabet, so ctrl+o gives 'O' - 'A' + 1 = 0x0F.
  // Shift plays no part, so ctrl+shift+i also types 0x09.
  if (key.windows_key_code >= 'A' && key.windows_key_code <= 'Z') {
    return static_cast<char16_t>(key.windows_key_code - 'A' + 1);
  }
  switch (key.windows_key_code) {
    case 0xBD:  // minus
      return 0x1F;
    case 0x1B:
    case 0x09:
    case 0x0D:
    case 0x08:
      return key.plain;
    default:
      return 0;
  }
}

// One row of Chrome's table: a key matches only when both its modifiers and its code are equal.
struct ChromeKey {
  std::uint32_t modifiers;
  int windows_key_code;
  Accelerator accelerator;
};

// Chrome's accelerator table, the part the stand-in knows.
constexpr ChromeKey kChromeKeys[] = {
    {kCtrl, 'O', {"IDC_OPEN_FILE"}},
    {kCtrl, 'S', {"IDC_SAVE_PAGE"}},
    {kCtrl, 'P', {"IDC_PRINT"}},
    {kCtrl | kShift, 'P', {"IDC_BASIC_PRINT"}},
    {0, 0x7B, {"IDC_DEV_TOOLS_TOGGLE"}},
    {kCtrl | kShift, 'I', {"IDC_DEV_TOOLS"}},
    {kCtrl | kShift, 'J', {"IDC_DEV_TOOLS_CONSOLE"}},
    {kCtrl | kShift, 'C', {"IDC_DEV_TOOLS_INSPECT"}},
    {kCtrl, 'U', {"IDC_VIEW_SOURCE"}},
    {kCtrl, 'N', {"IDC_NEW_WINDOW", true}},
    {kCtrl, 'T', {"IDC_NEW_TAB", true}},
    {kCtrl | kShift, 'N', {"IDC_NEW_INCOGNITO_WINDOW", true}},
    {kCtrl | kShift, 'T', {"IDC_RESTORE_TAB", true}},
    {kCtrl, 'J', {"IDC_SHOW_DOWNLOADS"}},
    {kCtrl, 'H', {"IDC_SHOW_HISTORY"}},
    {kCtrl, 'D', {"IDC_BOOKMARK_THIS_TAB"}},
    {kCtrl | kShift, 'O', {"IDC_SHOW_BOOKMARK_MANAGER"}},
    {kCtrl | kShift, 0x2E, {"IDC_CLEAR_BROWSING_DATA"}},
    {kCtrl, 'F', {"IDC_FIND"}},
    {kCtrl, 'G', {"IDC_FIND_NEXT"}},
    {0, 0x72, {"IDC_FIND_NEXT"}},              // f3
    {0, 0x76, {"IDC_CARET_BROWSING_TOGGLE"}},  // f7
    {0, 0x7A, {"IDC_FULLSCREEN"}},             // f11
    {kShift, 0x1B, {"IDC_TASK_MANAGER"}},
    {0, 0x70, {"IDC_HELP_PAGE_VIA_KEYBOARD"}},  // f1
    {kAlt, 'F', {"IDC_OPTIONS"}},               // the app menu, whose way to settings stands for it
    {kAlt, 'E', {"IDC_OPTIONS"}},
    {kAlt, 0x24, {"IDC_HOME"}},
    {kAlt, 0x25, {"IDC_BACK"}},
    {kAlt, 0x27, {"IDC_FORWARD"}},
    {0, 0x74, {"IDC_RELOAD"}},  // f5
    {kCtrl, 'R', {"IDC_RELOAD"}},
    {kCtrl, 'Z', {"IDC_UNDO"}},
    {kCtrl | kShift, 'Z', {"IDC_REDO"}},
    {kCtrl, 'Y', {"IDC_REDO"}},
    {kCtrl, 'X', {"IDC_CUT"}},
    {kCtrl, 'C', {"IDC_COPY"}},
    {kCtrl, 'V', {"IDC_PASTE"}},
    {kCtrl | kShift, 'V', {"IDC_PASTE_AND_MATCH_STYLE"}},
    {kCtrl, 'A', {"IDC_SELECT_ALL"}},
    {kCtrl, 0xBB, {"IDC_ZOOM_PLUS"}},
    {kCtrl | kShift, 0xBB, {"IDC_ZOOM_PLUS"}},
    {kCtrl, 0xBD, {"IDC_ZOOM_MINUS"}},
    {kCtrl, '0', {"IDC_ZOOM_NORMAL"}},
};

}  // namespace

// "ctrl+shift+i" is read as "ctrl", then "shift", then the key "i". An empty name, "ctrl+", "+"
// and "Ctrl+o" all give nullopt, because an empty or unknown modifier has flag 0.
std::optional<KeyPress> parse_key(std::string_view accelerator) {
  KeyPress key;
  while (true) {
    const auto plus = accelerator.find('+');
    if (plus == std::string_view::npos) {
      break;
    }
    const std::string_view modifier = accelerator.substr(0, plus);
    const std::uint32_t flag = modifier == "ctrl"    ? kCtrl
                               : modifier == "shift" ? kShift
                               : modifier == "alt"   ? kAlt
                                                     : 0;
    // A repeated modifier, as in "ctrl+ctrl+o", is refused rather than merged.
    if (flag == 0 || (key.modifiers & flag) != 0) {
      return std::nullopt;
    }
    key.modifiers |= flag;
    accelerator.remove_prefix(plus + 1);
  }
  const std::optional<NamedKey> named = key_named(accelerator);
  if (!named) {
    return std::nullopt;
  }
  key.windows_key_code = named->windows_key_code;
  // Only shift chooses the unmodified character. Ctrl then replaces the typed character: it stays
  // 0 for keys with no control character, such as ctrl+left.
  const bool shift = (key.modifiers & kShift) != 0;
  key.unmodified_character = shift ? named->shifted : named->plain;
  key.character =
      (key.modifiers & kCtrl) != 0 ? control_character(*named) : key.unmodified_character;
  return key;
}

cef_key_event_t key_event(const KeyPress& key) {
  // Value-initialising the event leaves every field this code does not set at zero, including
  // native_key_code and focus_on_editable_field.
  cef_key_event_t event{};
  event.size = sizeof(event);
  event.type = KEYEVENT_RAWKEYDOWN;
  event.modifiers = key.modifiers;
  event.windows_key_code = key.windows_key_code;
#if defined(_WIN32)
  // This field exists only in the Windows layout of the struct, so setting it elsewhere would not
  // compile.
  event.is_system_key = (key.modifiers & kAlt) != 0 ? 1 : 0;
#endif
  event.character = key.character;
  event.unmodified_character = key.unmodified_character;
  return event;
}

std::optional<Accelerator> chrome_accelerator(const KeyPress& key) {
  // The first row that matches wins, in table order. Because the modifiers must be equal,
  // ctrl+shift+o finds the bookmark manager and not ctrl+o's open file.
  for (const ChromeKey& entry : kChromeKeys) {
    if (entry.modifiers == key.modifiers && entry.windows_key_code == key.windows_key_code) {
      return entry.accelerator;
    }
  }
  return std::nullopt;
}

}  // namespace vt::standin
