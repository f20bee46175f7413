// The Windows command-line splitting rules, kept portable so they are tested everywhere.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::os {

// Splits a command line as the Microsoft C runtime does (2008 and later): the program name
// ends at the first space or tab unless quoted and knows no escapes; in the other arguments
// 2n backslashes before a quote give n backslashes and toggle quoting, 2n+1 give n and a
// literal quote, and "" inside quotes is a literal quote. Each argument is converted to UTF-8;
// unpaired surrogates become U+FFFD.
std::vector<std::string> split_windows_command_line(std::u16string_view command_line);

// The inverse: `arguments` (program name first, UTF-8) as one command line that
// split_windows_command_line gives back unchanged. The program name is quoted (it knows no
// escapes); an argument is quoted when it is empty or holds blanks or quotes, with backslashes
// doubled only where a quote follows them.
std::string join_windows_command_line(std::span<const std::string> arguments);

}  // namespace vt::os
