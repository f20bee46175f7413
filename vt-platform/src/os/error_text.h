// The system's own wording of an error, for log lines and error outcomes.
#pragma once

#include <string>
#include <system_error>

namespace vt::os {

// `error`'s text as UTF-8. Windows system errors come from the message table in UTF-16 and are
// converted (std::error_code::message() there is in the ANSI code page, which UTF-8 readers
// garble), ending as error.message() does (no line break, no full stop); everything else is
// error.message().
std::string error_text(const std::error_code& error);

}  // namespace vt::os
