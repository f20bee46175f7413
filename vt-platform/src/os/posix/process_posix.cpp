/*
 * Reads POSIX process facts: arguments from /proc/self/cmdline, split at NUL bytes and made valid
 * UTF-8, plus the process and session ids, the terminal check and a zero module handle.
 */
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/utf8.h"
#include "os/process.h"

namespace vt::os {

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // An unreadable cmdline yields no arguments at all.
  if (!file)
    return args;
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  // Example: "a\0b\0" gives "a" and "b". The final NUL ends the loop without adding an empty
  // argument, while an empty argument in the middle is kept.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos)
      end = raw.size();
    args.push_back(vt::utf8::repaired(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::uint32_t process_id() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t session_id() noexcept {
  return static_cast<std::uint32_t>(::getsid(0));
}

bool stdout_is_terminal() noexcept {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::uintptr_t module_handle() noexcept {
  return 0;
}

}  // namespace vt::os
