#include <windows.h>

#include <cwchar>
#include <string_view>

#include "os/command_line.h"
#include "os/process.h"

namespace vt::os {

std::vector<std::string> process_arguments() {
  const wchar_t* line = ::GetCommandLineW();
  if (line == nullptr)
    return {};
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return split_windows_command_line(
      std::u16string_view(reinterpret_cast<const char16_t*>(line), std::wcslen(line)));
}

bool stdout_is_terminal() noexcept {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE)
    return false;
  DWORD mode = 0;
  return ::GetConsoleMode(output, &mode) != 0;
}

std::uintptr_t module_handle() noexcept {
  return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
}

}  // namespace vt::os
