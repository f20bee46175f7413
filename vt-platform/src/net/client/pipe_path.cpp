#include "net/client/pipe_path.h"

namespace vt::platform {

bool is_named_pipe_path(std::string_view name) {
  if (name.size() < 9 || !name.starts_with("\\\\"))
    return false;
  const auto slash = name.find('\\', 2);
  if (slash == std::string_view::npos)
    return false;
  return name.substr(slash).starts_with("\\pipe\\");
}

}  // namespace vt::platform
