/*
 * Sends log records to the Windows event log through an event source registered once in create and
 * deregistered when the sink is destroyed. Each record's UTF-8 message is converted to UTF-16 and
 * passed through fit_event_string. It is then handed to report_event as the single insertion
 * string, with type and id taken from the record's level. A failed report is noted through
 * output_debug_string, and an exception during conversion is swallowed so log keeps its noexcept
 * promise.
 */
#include "log/windows/event_log_sink.h"

#include <windows.h>

#include "base/utf8.h"
#include "log/event_mapping.h"
#include "log/windows/event_log_api.h"
#include "os/error_text.h"

namespace vt::log {
namespace {

std::wstring to_wide(std::string_view text) {
  const std::u16string wide = vt::utf8::to_utf16(text);
  // The UTF-16 units are copied one by one into wchar_t, which is 16 bits on Windows.
  return std::wstring(wide.begin(), wide.end());
}

std::wstring event_string(std::string_view text) {
  const std::u16string fitted = fit_event_string(vt::utf8::to_utf16(text));
  return std::wstring(fitted.begin(), fitted.end());
}

std::string system_message(DWORD error) {
  return vt::os::error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

std::string EventLogError::message() const {
  switch (kind) {
    case Kind::ExePathNotFound:
      return "Could not determine executable path";
    case Kind::RegisterSourceFailed:
      return "Call to RegisterEventSource failed";
    case Kind::Registry:
      return "Failed to modify registry key or value";
  }
  // Reached only for a kind value outside the enumerators; message() never includes windows_error
  // in its text.
  return "Call to RegisterEventSource failed";
}

vt::expected<std::unique_ptr<EventLogSink>, EventLogError> EventLogSink::create(
    const std::string& source_name) {
  const std::wstring name = to_wide(source_name);
  HANDLE source = event_log_api().register_event_source(nullptr, name.c_str());
  // Both the null handle and INVALID_HANDLE_VALUE count as failure, and GetLastError is read at
  // once, before another call can overwrite it.
  if (source == nullptr || source == INVALID_HANDLE_VALUE) {
    return vt::unexpected(
        EventLogError{EventLogError::Kind::RegisterSourceFailed, ::GetLastError()});
  }
  return std::unique_ptr<EventLogSink>(new EventLogSink(source));
}

EventLogSink::~EventLogSink() {
  event_log_api().deregister_event_source(static_cast<HANDLE>(source_));
}

void EventLogSink::log(const Record& record) noexcept {
  try {
    const std::wstring message = event_string(record.message);
    const wchar_t* strings[] = {message.c_str()};
    const EventLogApi& api = event_log_api();
    if (!api.report_event(static_cast<HANDLE>(source_), event_type(record.level), 0,
                          event_id(record.level), nullptr, 1, 0, strings, nullptr)) {
      const std::wstring note =
          to_wide("ReportEvent() failed: " + system_message(::GetLastError()) + "\n");
      api.output_debug_string(note.c_str());
    }
  } catch (...) {
    // Out of memory converting the text: the record is lost.
  }
}

}  // namespace vt::log
