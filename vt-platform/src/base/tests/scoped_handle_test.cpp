// The one owner of a system handle: closes exactly once, and tells what closing said.
#include "base/scoped_handle.h"

#include <gtest/gtest.h>

#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"
#endif

namespace vt {
namespace {

// Handles are numbers; closing one records it, and closing 13 fails.
std::vector<int> g_closed;

struct RecordingTraits {
  using Value = int;
  static int invalid() noexcept { return 0; }
  static bool is_valid(int value) noexcept { return value > 0; }
  static std::error_code close(int value) noexcept {
    g_closed.push_back(value);
    return value == 13 ? std::make_error_code(std::errc::io_error) : std::error_code();
  }
};
using Recorded = ScopedHandle<RecordingTraits>;

TEST(ScopedHandle, ClosesEachHandleOnceWhateverHappensToItsOwner) {
  g_closed.clear();
  {
    Recorded first(1);
    Recorded second(2);
    Recorded moved(std::move(first));  // 1 now owned here
    second = std::move(moved);         // 2 closed, 1 owned by second
    EXPECT_FALSE(first);
    EXPECT_FALSE(moved);
    Recorded given_up(3);
    EXPECT_EQ(given_up.take(), 3);  // the caller's now
    Recorded replaced(4);
    replaced.reset(5);  // 4 closed
    EXPECT_FALSE(replaced.close());
    EXPECT_FALSE(replaced.close());  // a second close does nothing and succeeds
  }
  EXPECT_EQ(g_closed, (std::vector<int>{2, 4, 5, 1}));
}

TEST(ScopedHandle, CloseReportsTheSystemsAnswer) {
  g_closed.clear();
  Recorded failing(13);
  EXPECT_EQ(failing.close(), std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(failing.is_valid());
  EXPECT_FALSE(failing.close());
  EXPECT_EQ(g_closed, (std::vector<int>{13}));
}

#if !defined(_WIN32)
TEST(ScopedHandle, UniqueFdClosesTheDescriptor) {
  vt::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  const int number = fd.get();
  EXPECT_FALSE(fd.close());
  EXPECT_EQ(::fcntl(number, F_GETFD), -1);
  // Someone else closed it first: the error is kept, not swallowed.
  vt::UniqueFd stale(number);
  EXPECT_EQ(stale.close(), std::error_code(EBADF, std::system_category()));
}
#endif

}  // namespace
}  // namespace vt
