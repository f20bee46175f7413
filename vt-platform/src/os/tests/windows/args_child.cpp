// Child of the argument-list test: writes what it was started with to the pipe handle whose
// number is its first argument. Two blocks, each argument followed by a NUL: first the host's
// own reading (process_arguments), then CommandLineToArgvW's, separated by "\n".
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "os/handle.h"
#include "os/process.h"

int main() {
  const std::vector<std::string> arguments = vt::os::process_arguments();
  if (arguments.size() < 2)
    return 2;
  const vt::os::NativeHandle out = std::strtoull(arguments[1].c_str(), nullptr, 10);

  std::string report;
  for (const std::string& argument : arguments)
    report += argument + '\0';
  report += '\n';
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) {
    const std::wstring_view wide(split[i]);
    report += vt::utf8::from_utf16(std::u16string_view(
                  reinterpret_cast<const char16_t*>(wide.data()), wide.size())) +
              '\0';
  }
  ::LocalFree(split);  // CommandLineToArgvW's array is freed with LocalFree

  std::span<const std::byte> left = std::as_bytes(std::span(report.data(), report.size()));
  while (!left.empty()) {
    const auto written = vt::os::write_some(out, left);
    if (!written || *written == 0)
      return 3;
    left = left.subspan(*written);
  }
  return vt::os::close_handle(out) ? 4 : 0;
}
