// Stands in for vt_cef in the simulator's Windows test: reports, as a username frame, the pipe
// handles it holds beyond its standard handles, next to the values it was given.
#include <windows.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "os/handle.h"
#include "os/process.h"
#include "result_frame/frame_codec.h"

int main() {
  const std::vector<std::string> args = vt::os::process_arguments();
  std::string result;
  std::string cancel = "none";
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--result-pipe")
      result = args[i + 1];
    if (args[i] == "--cancel-pipe")
      cancel = args[i + 1];
  }
  if (result.empty())
    return 91;
  const std::vector<HANDLE> standard = {::GetStdHandle(STD_INPUT_HANDLE),
                                        ::GetStdHandle(STD_OUTPUT_HANDLE),
                                        ::GetStdHandle(STD_ERROR_HANDLE)};
  std::string pipes;
  // Handle values are multiples of 4; a process this small holds far fewer than these.
  for (std::uintptr_t value = 4; value < 1 << 16; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!::GetHandleInformation(handle, &flags) || ::GetFileType(handle) != FILE_TYPE_PIPE)
      continue;
    if (std::find(standard.begin(), standard.end(), handle) != standard.end())
      continue;
    pipes += (pipes.empty() ? "" : ",") + std::to_string(value);
  }
  const auto frame = vt::platform::encode_frame(vt::platform::Outcome::username(
      "result=" + result + " cancel=" + cancel + " pipes=" + pipes));
  std::size_t at = 0;
  const auto handle = static_cast<vt::os::NativeHandle>(std::stoull(result));
  while (at < frame.size()) {
    const auto written = vt::os::write_some(handle, std::span(frame).subspan(at));
    if (!written || *written == 0)
      return 90;
    at += *written;
  }
  return 0;
}
