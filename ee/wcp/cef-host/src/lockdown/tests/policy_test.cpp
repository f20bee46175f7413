// The lockdown's decisions that need no framework: where a frame may go, what a log line may
// show of a URL, which key events are Chrome's refused shortcuts.
#include "lockdown/policy.h"

#include <gtest/gtest.h>

#include <string>

namespace vt::cef_host::lockdown {
namespace {

// Each URL in the table goes through is_allowed_navigation, and a failed check names the URL.
TEST(LockdownPolicyTest, FramesGoOnlyToWebPagesAndBlankOnes) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  // Upper-case schemes pass. The about: pages pass only when followed by the end, '?' or '#'. The
  // completion URL is refused here because its scheme is neither http(s) nor about.
  // "//login.example/" and "https" have no colon, so they have no scheme.
  const Case cases[] = {
      {"https://login.example/start?x=1", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://LOGIN.EXAMPLE/", true},
      {"about:blank", true},
      {"about:blank#top", true},
      {"about:srcdoc", true},
      {"about:blankx", false},
      {"about:settings", false},
      {"file:///etc/passwd", false},
      {"FILE:///C:/Windows/System32/cmd.exe", false},
      {"chrome://settings", false},
      {"chrome-untrusted://terminal", false},
      {"devtools://devtools/bundled/inspector.html", false},
      {"view-source:https://login.example/", false},
      {"javascript:alert(1)", false},
      {"filesystem:https://login.example/temporary/x", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:https://login.example/uuid", false},
      {"mailto:a@example.com", false},
      {"ms-settings:", false},
      {"search-ms:query=x", false},
      {"vantorine-signin://complete?vt-auth-ia-token=1", false},  // the request handler's
      {"", false},
      {"//login.example/", false},
      {"https", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_allowed_navigation(c.url), c.allowed) << c.url;
}

// scheme_of lower-cases the scheme and keeps the colon. origin_of keeps the scheme, host and a
// non-default port, drops user, password, path, query and fragment, and falls back to the scheme
// for any URL that is not http(s).
TEST(LockdownPolicyTest, LogLinesShowTheSchemeOrOriginOnly) {
  EXPECT_EQ(scheme_of("file:///etc/passwd"), "file:");
  EXPECT_EQ(scheme_of("MailTo:someone@example.com?subject=secret"), "mailto:");
  EXPECT_EQ(scheme_of(""), "<none>");
  EXPECT_EQ(scheme_of("no scheme here: really"), "<none>");
  EXPECT_EQ(origin_of("https://user:pw@login.example:8443/path?token=x#f"),
            "https://login.example:8443");
  EXPECT_EQ(origin_of("http://login.example?token=x"), "http://login.example");
  EXPECT_EQ(origin_of("ms-settings:privacy?x"), "ms-settings:");
}

// Builds a zeroed key event with only its size, type, modifiers and key code set.
cef_key_event_t key(cef_key_event_type_t type, uint32_t modifiers, int code) {
  cef_key_event_t event{};
  event.size = sizeof(event);
  event.type = type;
  event.modifiers = modifiers;
  event.windows_key_code = code;
  return event;
}

TEST(LockdownPolicyTest, ChromeShortcutsAreRefusedAndTypingIsNot) {
  struct Case {
    cef_key_event_t event;
    std::optional<std::string_view> refused;
  };
  const uint32_t caps = EVENTFLAG_CAPS_LOCK_ON;
  // Caps lock is masked away, and key-up and char events are never shortcuts. Modifiers must match
  // exactly, so Ctrl+Alt+Q, plain O, Shift+O and Escape alone all stay with the page. Ctrl+C and
  // Ctrl+V are absent from the refused list.
  const Case cases[] = {
      {key(KEYEVENT_RAWKEYDOWN, CTRL, 'O'), "ctrl+o"},
      {key(KEYEVENT_KEYDOWN, CTRL | caps, 'P'), "ctrl+p"},  // lock keys do not matter
      {key(KEYEVENT_RAWKEYDOWN, 0, 0x7B), "f12"},
      {key(KEYEVENT_RAWKEYDOWN, CTRL | SHIFT, 'I'), "ctrl+shift+i"},
      {key(KEYEVENT_RAWKEYDOWN, SHIFT, 0x1B), "shift+escape"},
      {key(KEYEVENT_KEYUP, CTRL, 'O'), std::nullopt},  // only the press acts
      {key(KEYEVENT_CHAR, CTRL, 'O'), std::nullopt},
      {key(KEYEVENT_RAWKEYDOWN, CTRL, 'C'), std::nullopt},        // copy
      {key(KEYEVENT_RAWKEYDOWN, CTRL, 'V'), std::nullopt},        // paste
      {key(KEYEVENT_RAWKEYDOWN, CTRL | ALT, 'Q'), std::nullopt},  // AltGr+Q: '@' on German keys
      {key(KEYEVENT_RAWKEYDOWN, 0, 'O'), std::nullopt},
      {key(KEYEVENT_RAWKEYDOWN, SHIFT, 'O'), std::nullopt},
      {key(KEYEVENT_RAWKEYDOWN, 0, 0x1B), std::nullopt},  // Escape alone
  };
  for (const Case& c : cases) {
    // On failure, the message gives the event's type, modifiers and key code.
    EXPECT_EQ(refused_shortcut(c.event), c.refused)
        << "type " << c.event.type << " modifiers " << c.event.modifiers << " key "
        << c.event.windows_key_code;
  }
}

}  // namespace
}  // namespace vt::cef_host::lockdown
