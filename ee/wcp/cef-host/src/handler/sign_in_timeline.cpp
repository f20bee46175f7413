/*
 * Turns the phases a SignInTimeline recorded into one comma-separated line and adds it to an
 * outcome story. Each phase counts from the start of the sign-in, except the token check, which
 * counts from the completion.
 */
#include "handler/sign_in_timeline.h"

#include <fmt/format.h>

namespace vt::cef_host {
namespace {

long long ms(SignInTimeline::Clock::duration span) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

void append(std::string& text, std::string_view part) {
  if (!text.empty())
    text += ", ";
  text += part;
}

}  // namespace

std::string SignInTimeline::text() const {
  std::string text;
  if (answered_)
    append(text, fmt::format("start call {} ms", ms(*answered_ - started_)));
  if (page_requested_)
    append(text, fmt::format("page requested at {} ms", ms(*page_requested_ - started_)));
  if (completion_)
    append(text, fmt::format("completion at {} ms", ms(*completion_ - started_)));
  // The token check is measured from the completion, so it is left out when no completion was
  // recorded, even if the check itself was.
  if (completion_ && token_checked_)
    append(text, fmt::format("token check {} ms", ms(*token_checked_ - *completion_)));
  return text;
}

std::string SignInTimeline::told(std::string_view story) const {
  const std::string timeline = text();
  // When nothing was recorded, the story comes back unchanged and without empty parentheses.
  if (timeline.empty())
    return std::string(story);
  return fmt::format("{} ({})", story, timeline);
}

}  // namespace vt::cef_host
