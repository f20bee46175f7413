/*
 * Starts the argument-list child with chosen command-line tails and checks that both of its
 * readings, process_arguments and CommandLineToArgvW, give the expected arguments. run_child makes
 * a pipe and passes only its write end to the child through a handle list. It then reads the
 * child's report to the end of the pipe and splits the two NUL-separated blocks at the newline.
 * Each ArgumentCase pairs a tail with the arguments that should follow the program path and the
 * handle number.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "os/handle.h"

namespace vt::os {
namespace {

// Widens UTF-8 for the W APIs; wchar_t and char16_t are both 16-bit here, so each unit copies
// over.
std::wstring wide(std::string_view utf8) {
  const std::u16string text = vt::utf8::to_utf16(utf8);
  return {text.begin(), text.end()};
}

// Each element ends at a NUL: the block a NUL NUL b NUL gives "a", "" and "b", and an empty block
// gives none.
std::vector<std::string> split_nul(std::string_view block) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find('\0', at);
    out.emplace_back(block.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

struct ChildReport {
  std::vector<std::string> process_arguments;
  std::vector<std::string> command_line_to_argv;
  DWORD exit_code = 0;
};

// Starts the child with `tail` after its path and the pipe's handle number; only the pipe's
// write end is inherited, through the handle list.
ChildReport run_child(const std::string& tail) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  OwnedHandle reader(reinterpret_cast<std::uintptr_t>(read_end));
  OwnedHandle writer(reinterpret_cast<std::uintptr_t>(write_end));

  // This first call only reports the size that the one-entry attribute list needs.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  EXPECT_TRUE(::InitializeProcThreadAttributeList(attributes, 1, 0, &size));
  EXPECT_TRUE(::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          &write_end, sizeof(write_end), nullptr, nullptr));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = attributes;

  // The child's path is quoted so that spaces in it stay one argument, and the handle number
  // becomes the child's arguments[1].
  std::wstring command =
      wide(std::string("\"") + VT_OS_ARGS_CHILD + "\" " +
           std::to_string(reinterpret_cast<std::uintptr_t>(write_end)) + " " + tail);
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
  ::DeleteProcThreadAttributeList(attributes);
  EXPECT_TRUE(started) << ::GetLastError();
  // Our copy of the write end must close, or the read loop below would never see the pipe's end
  // after the child exits.
  EXPECT_FALSE(writer.close());
  if (!started)
    return {};

  std::string all;
  std::array<std::byte, 4096> buffer{};
  // The pipe is drained before waiting, so a child with more to write than the pipe holds is not
  // left blocked.
  for (;;) {
    const auto n = read_some(reader.get(), buffer);
    if (!n || *n == 0)
      break;
    all.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  ChildReport report;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &report.exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  // No case's argument contains a newline, so the first one found is the child's separator.
  const std::size_t split = all.find('\n');
  EXPECT_NE(split, std::string::npos) << all;
  if (split == std::string::npos)
    return report;
  report.process_arguments = split_nul(std::string_view(all).substr(0, split));
  report.command_line_to_argv = split_nul(std::string_view(all).substr(split + 1));
  return report;
}

struct ArgumentCase {
  std::string name;
  std::string tail;
  std::vector<std::string> expected;  // after the program path and the handle number
};
void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

class ArgumentList : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentList, ReachesTheChildAsWindowsSplitsIt) {
  const auto& c = GetParam();
  const ChildReport report = run_child(c.tail);
  EXPECT_EQ(report.exit_code, 0U);
  ASSERT_GE(report.process_arguments.size(), 2U);
  EXPECT_EQ(report.process_arguments[0], VT_OS_ARGS_CHILD);
  const std::vector<std::string> ours(report.process_arguments.begin() + 2,
                                      report.process_arguments.end());
  EXPECT_EQ(ours, c.expected);
  // Both readings must agree on the count, including the path and the handle number skipped below.
  ASSERT_EQ(report.command_line_to_argv.size(), report.process_arguments.size());
  const std::vector<std::string> system(report.command_line_to_argv.begin() + 2,
                                        report.command_line_to_argv.end());
  EXPECT_EQ(system, c.expected);
}

// In "backslashes", two backslashes before a quote give one backslash and the quote ends the
// argument, while three give one backslash and a literal quote. Each case's name becomes the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Windows, ArgumentList,
    ::testing::Values(
        ArgumentCase{"switches",
                     "--result-pipe 12 --cancel-pipe 7",
                     {"--result-pipe", "12", "--cancel-pipe", "7"}},
        ArgumentCase{
            "hint_with_spaces", "--login-hint \"Jane Q. Doe\"", {"--login-hint", "Jane Q. Doe"}},
        ArgumentCase{"escaped_quotes",
                     R"("say \"hi\" there" plain\"quote)",
                     {R"(say "hi" there)", R"(plain"quote)"}},
        ArgumentCase{"backslashes",
                     R"(C:\dir\file "ends\\" odd\\\"x)",
                     {R"(C:\dir\file)", R"(ends\)", R"(odd\"x)"}},
        ArgumentCase{"empty_argument", "--login-hint \"\" last", {"--login-hint", "", "last"}},
        ArgumentCase{"non_ascii",
                     "--login-hint \"Zo\xC3\xAB \xC3\x9Cser\"",
                     {"--login-hint", "Zo\xC3\xAB \xC3\x9Cser"}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vt::os
