/*
 * Turns an error code into readable text: codes from other categories use their own message, and
 * system codes are worded by the system's message table, converted from UTF-16 to UTF-8 and
 * trimmed, with a numeric fallback when the system has no text.
 */
#include <windows.h>

#include "base/utf8.h"
#include "os/error_text.h"

namespace vt::os {

std::string error_text(const std::error_code& error) {
  if (error.category() != std::system_category())
    return error.message();
  wchar_t* buffer = nullptr;
  // The system allocates the buffer and stores its address through &buffer, hence the cast of a
  // pointer to the pointer; length counts UTF-16 units without the terminator.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text = vt::utf8::from_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    // As std::error_code::message() words it: no line break and no full stop at the end.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    if (!text.empty() && text.back() == '.')
      text.pop_back();
  } else {
    // For example, code 12345 with no message-table entry becomes "error 12345".
    text = "error " + std::to_string(error.value());
  }
  if (buffer != nullptr)
    ::LocalFree(buffer);  // FORMAT_MESSAGE_ALLOCATE_BUFFER: freed with LocalFree
  return text;
}

}  // namespace vt::os
