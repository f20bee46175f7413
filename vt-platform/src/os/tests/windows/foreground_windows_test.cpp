#include <gtest/gtest.h>
#include <windows.h>

#include "os/foreground.h"

namespace vt::os {
namespace {

// Wine starts with its desktop window in front, owned by another process; a window of ours
// brought to the front makes us the foreground process.
TEST(ForegroundProcess, FollowsTheWindowInFront) {
  const auto before = foreground_process_id();
  if (before) {
    EXPECT_NE(*before, ::GetCurrentProcessId());
  }

  HWND window =
      ::CreateWindowExW(0, L"STATIC", L"vt foreground test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(::SetForegroundWindow(window));
  EXPECT_EQ(foreground_process_id(), std::optional<std::uint32_t>(::GetCurrentProcessId()));
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace vt::os
