/*
 * Checks the event-source registration directly in the registry: that it writes the values the
 * event viewer reads and that it can be removed. Then runs the built setup program through the
 * shell and checks its registry entries, folders and exit codes. The tests write under
 * HKEY_LOCAL_MACHINE and on the current drive's root.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "event_source.h"
#include "startup/host_paths.h"

namespace vt::cef_host::setup {
namespace {

namespace fs = std::filesystem;

std::wstring key_of(std::wstring_view source) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + std::wstring(source);
}

// Reads the value without expanding environment variables, so the stored text is compared as
// written. The size is in bytes and includes the terminating null. For example, "C:\a" gives 10
// bytes, 10/2 − 1 = 4 characters. A missing key, a wrong type or a value longer than 1024
// characters all give nullopt.
std::optional<std::wstring> message_file(std::wstring_view source) {
  std::wstring value(1024, L'\0');
  DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  DWORD type = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key_of(source).c_str(), L"EventMessageFile",
                     RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, value.data(),
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t) - 1);
  return value;
}

std::optional<DWORD> types_supported(std::wstring_view source) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key_of(source).c_str(), L"TypesSupported",
                     RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

TEST(EventSource, RegistersWhatTheViewerReadsAndGoesAgain) {
  const fs::path file = L"C:\\Program Files\\Vantorine\\vt_cef.exe";
  ASSERT_FALSE(register_event_source("vt_cef setup test", file));
  EXPECT_EQ(message_file(L"vt_cef setup test"), file.native());
  // 7 is the error, warning and information event types together (1 | 2 | 4).
  EXPECT_EQ(types_supported(L"vt_cef setup test"), 7U);

  EXPECT_FALSE(unregister_event_source("vt_cef setup test"));
  EXPECT_EQ(message_file(L"vt_cef setup test"), std::nullopt);
  // Removing a source that is already gone still reports success.
  EXPECT_FALSE(unregister_event_source("vt_cef setup test"));
}

// The whole command line is wrapped in an extra pair of quotes, so that cmd's stripping of the
// outer quotes leaves the quoted program path intact. Output is discarded; the result is the
// program's exit code.
int run_setup(const std::wstring& arguments) {
  const std::wstring command =
      L"\"\"" + fs::path(VT_CEF_SETUP_PATH).native() + L"\" " + arguments + L" >NUL 2>NUL\"";
  return ::_wsystem(command.c_str());
}

constexpr std::wstring_view SOURCE = L"vantorine Credential Provider (CEF)";

TEST(SetupProgram, InstallRegistersTheHostAndMakesItsFolders) {
  const fs::path host = fs::path(VT_CEF_PATH);
  ASSERT_EQ(run_setup(L"install --host \"" + host.native() + L"\""), 0);
  // Compared with the absolute path, because install registers fs::absolute of the --host
  // argument.
  EXPECT_EQ(message_file(SOURCE), fs::absolute(host).native());
  EXPECT_EQ(types_supported(SOURCE), 7U);
  EXPECT_TRUE(fs::is_directory(cache_root_dir()));
  EXPECT_TRUE(fs::is_directory(log_folder().full()));
  EXPECT_TRUE(fs::is_directory(L"\\etc\\vantorine"));

  EXPECT_EQ(run_setup(L"uninstall"), 0);
  EXPECT_EQ(message_file(SOURCE), std::nullopt);
}

TEST(SetupProgram, RefusesWhatItCannotDo) {
  // A missing host gives 1, while an unknown command or no command gives 2.
  EXPECT_EQ(run_setup(L"install --host C:\\nowhere\\vt_cef.exe"), 1);
  EXPECT_EQ(run_setup(L"reinstall"), 2);
  EXPECT_EQ(run_setup(L""), 2);
  EXPECT_EQ(run_setup(L"--version"), 0);
}

}  // namespace
}  // namespace vt::cef_host::setup
