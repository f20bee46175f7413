/*
 * Registers and removes the host's event source in the Application log under HKEY_LOCAL_MACHINE.
 * Registration creates or opens the source's key, writes the message file path and the supported
 * event types, closes the key, and returns the first registry error it meets. Unregistration
 * deletes the key's whole tree and treats a key that is already gone as success.
 */
#include <windows.h>

#include "base/utf8.h"
#include "event_source.h"

namespace vt::cef_host::setup {
namespace {

constexpr std::wstring_view APPLICATION_LOG =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr DWORD TYPES_SUPPORTED =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

std::error_code win_error(LSTATUS status) {
  return {static_cast<int>(status), std::system_category()};
}

std::wstring key_of(std::string_view source) {
  const std::u16string name = vt::utf8::to_utf16(source);
  // Each UTF-16 unit is copied into a wchar_t, which on Windows is also 16 bits, so the name is
  // unchanged.
  return std::wstring(APPLICATION_LOG) + std::wstring(name.begin(), name.end());
}

}  // namespace

std::error_code register_event_source(std::string_view source,
                                      const std::filesystem::path& message_file) {
  HKEY key = nullptr;
  LSTATUS status =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_of(source).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS)
    return win_error(status);
  const std::wstring& file = message_file.native();
  // The byte count includes the terminating NUL: a 20-character path is written as (20 + 1) * 2 =
  // 42 bytes.
  status = ::RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(file.c_str()),
                            static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
  // TypesSupported is written only if the path was, so status still holds the first failure when
  // the key is closed.
  if (status == ERROR_SUCCESS) {
    status =
        ::RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&TYPES_SUPPORTED), sizeof TYPES_SUPPORTED);
  }
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::error_code() : win_error(status);
}

std::error_code unregister_event_source(std::string_view source) {
  const LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_of(source).c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
    return {};
  return win_error(status);
}

}  // namespace vt::cef_host::setup
