// Shape checks of daemon endpoint names, kept portable so both platforms' rules are tested here.
#pragma once

#include <string_view>

namespace vt::platform {

// A full named-pipe path: at least 9 bytes, two leading backslashes, then "\pipe\" starting at the
// first backslash after them (the server name between may be empty), e.g.
// "\\.\pipe\vantorine\sysd".
bool is_named_pipe_path(std::string_view name);

}  // namespace vt::platform
