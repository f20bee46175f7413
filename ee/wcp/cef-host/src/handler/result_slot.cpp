#include "handler/result_slot.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "handler/result_pipe.h"
#include "log/log.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::handler";

}  // namespace

ResultSlot::ResultSlot(vt::os::OwnedHandle result_pipe) noexcept
    : handle_(std::move(result_pipe)) {}

// The OwnedHandle closes a handle that was never taken; nothing is written.
ResultSlot::~ResultSlot() = default;

bool ResultSlot::holds_handle() {
  const std::lock_guard lock(mutex_);
  return handle_.has_value();
}

std::string outcome_story(const vt::platform::Outcome& outcome) {
  using Kind = vt::platform::Outcome::Kind;
  switch (outcome.kind()) {
    case Kind::username:
      return "signed in as " + outcome.text();
    case Kind::cancelled:
      return "cancelled";
    case Kind::error:
      break;
  }
  return "the sign-in failed: " + outcome.text();
}

void write_result_once(ResultSlot& slot, vt::platform::Outcome outcome, std::string_view story) {
  const std::lock_guard lock(slot.mutex_);
  // Empty from here on, whatever the write does.
  std::optional<vt::os::OwnedHandle> handle = std::exchange(slot.handle_, std::nullopt);
  if (!handle)
    return;
  if (story.empty())
    VT_INFO("vt_cef", "{}", outcome_story(outcome));
  else
    VT_INFO("vt_cef", "{}", story);
  if (const auto written = write_result(handle->get(), outcome); !written) {
    VT_ERROR(LOG_TARGET, "failed to write result to pipe: {}", written.error().display_text());
  }
  // The credential provider waits for end of file; what closing reports changes nothing.
  static_cast<void>(handle->close());
}

}  // namespace vt::cef_host
