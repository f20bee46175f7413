// The host's event source in the Application log, so that the event viewer can render its
// entries from the message table in vt_cef.exe.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vt::cef_host::setup {

// Writes HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source> with
// EventMessageFile = `message_file` and TypesSupported = 7 (error, warning, information).
std::error_code register_event_source(std::string_view source,
                                      const std::filesystem::path& message_file);

// Removes that key; a source that is not registered is no error.
std::error_code unregister_event_source(std::string_view source);

}  // namespace vt::cef_host::setup
