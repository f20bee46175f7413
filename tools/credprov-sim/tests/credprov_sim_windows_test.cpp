// The simulator as a process under Windows, against a host that reports the handles it got.
#include <windows.h>
// After windows.h, which declares what it uses.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>

namespace {

// The directory part keeps everything up to the last slash or backslash. With neither present,
// npos + 1 wraps to 0 and only `name` is returned.
std::wstring beside_this_test(const wchar_t* name) {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

struct Finished {
  DWORD exit_code = 0;
  std::string out;
};

// Runs the simulator with `arguments` after its own path; its output captured.
Finished run_sim(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Both ends are created inheritable, and the read end is then unmarked. Since CreateProcessW
  // inherits every inheritable handle, only the write end reaches the simulator as its stdout.
  EXPECT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  // stderr is not captured; it goes to the test's own stderr so the simulator's notes show in the
  // test log.
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = L"\"" + beside_this_test(L"vt-credprov-sim.exe") + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  Finished finished;
  // CreateProcessW may modify the command line, so it gets the writable buffer of `line`.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
    ADD_FAILURE() << "cannot start the simulator: " << ::GetLastError();
    ::CloseHandle(read);
    ::CloseHandle(write);
    return finished;
  }
  ::CloseHandle(write);
  // The test's write end is already closed, so ReadFile fails (or reads 0) once every holder of
  // the simulator's stdout has exited, which ends this loop.
  std::array<char, 4096> buffer{};
  DWORD n = 0;
  while (::ReadFile(read, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
    finished.out.append(buffer.data(), n);
  ::CloseHandle(read);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::GetExitCodeProcess(info.hProcess, &finished.exit_code);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  return finished;
}

// The probe's report: the values it was given and the pipe handles it actually holds.
struct Probe {
  std::string result;
  std::string cancel;
  std::string pipes;
};

Probe probe(const std::wstring& extra_arguments) {
  const Finished finished =
      run_sim(L"--host \"" + beside_this_test(L"vt-credprov-sim-handle-probe.exe") + L"\" " +
              extra_arguments);
  EXPECT_EQ(finished.exit_code, 0UL) << finished.out;
  std::smatch match;
  // A CR before the newline is allowed. `pipes` may be empty, and `cancel` is a handle value or
  // "none".
  static const std::regex line(R"(username: result=(\d+) cancel=(\w+) pipes=([\d,]*)\r?\n)");
  if (!std::regex_search(finished.out, match, line)) {
    ADD_FAILURE() << finished.out;
    return {};
  }
  return {match[1], match[2], match[3]};
}

// The probe lists pipe handles in ascending value, so this equality also requires the result
// handle's value to be below the cancel handle's.
TEST(CredprovSimWindows, HostGetsTheTwoPipeEndsAndNoOtherPipe) {
  const Probe got = probe(L"");
  EXPECT_NE(got.cancel, "none");
  EXPECT_EQ(got.pipes, got.result + "," + got.cancel);
}

TEST(CredprovSimWindows, WithoutTheControlPipeOnlyTheResultPipe) {
  const Probe got = probe(L"--no-cancel-pipe");
  // With --no-cancel-pipe the probe is given no cancel value, so it keeps "none", and the result
  // pipe is the only pipe it holds.
  EXPECT_EQ(got.cancel, "none");
  EXPECT_EQ(got.pipes, got.result);
}

}  // namespace
