/*
 * Answers questions about the running process on Windows: its arguments, split from the raw
 * command line; its process and session ids; whether standard output is a console; its module
 * handle; and the string form of its user's security identifier, from which a descriptor naming
 * only that user is built.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cwchar>
#include <string_view>

#include "base/utf8.h"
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

std::uint32_t process_id() noexcept {
  return ::GetCurrentProcessId();
}

std::uint32_t session_id() noexcept {
  DWORD session = 0;
  // A failed lookup reads as session 0.
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session))
    return 0;
  return session;
}

bool stdout_is_terminal() noexcept {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE)
    return false;
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so output redirected to a file or pipe
  // reads as not a terminal.
  return ::GetConsoleMode(output, &mode) != 0;
}

std::uintptr_t module_handle() noexcept {
  return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
}

std::string own_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  std::string storage;
  // The first GetTokenInformation call only learns the buffer size it needs; its failure is
  // expected and its result is ignored.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  storage.assign(size, '\0');
  const bool read =
      size != 0 && ::GetTokenInformation(token, TokenUser, storage.data(), size, &size);
  ::CloseHandle(token);
  LPWSTR text = nullptr;
  if (!read ||
      !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(storage.data())->User.Sid, &text)) {
    return {};
  }
  std::string sid =
      vt::utf8::from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
  ::LocalFree(text);  // allocated by ConvertSidToStringSidW
  return sid;
}

std::string own_user_only_descriptor() {
  const std::string sid = own_user_sid();
  // The owner is the user, and the access list is protected from inheritance and holds one allow
  // entry giving that user generic all access.
  return "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
}

}  // namespace vt::os
