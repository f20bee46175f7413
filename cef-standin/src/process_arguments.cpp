/*
 * Builds a process's argument list from the first of three sources that has one. On non-Windows
 * builds the first source is the argv in the main arguments, used when argc is at least one. Next
 * comes a list set through set_process_arguments, and last the process's own command line as the
 * system reports it. On Windows the main arguments are ignored, so the lookup starts at the
 * override. The override lives in a never-freed state behind a mutex, so setting, clearing and
 * reading it from different threads are serialized.
 */
#include "process_arguments.h"

#if defined(_WIN32)
#include <shellapi.h>
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include "standin/control.h"

namespace vt::standin {
namespace {

struct Override {
  std::mutex mutex;
  std::optional<std::vector<std::string>> arguments;
};

Override& override_state() {
  static auto* instance = new Override;
  return *instance;
}

#if defined(_WIN32)
// As the framework reads it on Windows: the process command line, split by the system's rules.
std::vector<std::string> own_arguments() {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; words != nullptr && i < count; ++i) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
    // Passing -1 as the length makes bytes include the terminating NUL, so the string is sized one
    // less: "ab" gives bytes 3 and a string of 2.
    std::string word(bytes > 0 ? static_cast<std::size_t>(bytes - 1) : 0, '\0');
    if (bytes > 1) {
      ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), bytes, nullptr, nullptr);
    }
    out.push_back(std::move(word));
  }
  ::LocalFree(words);
  return out;
}
#else
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The file holds each argument followed by a NUL, including the last one.
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::string word;
  for (char c : raw) {
    // Each NUL ends a word, so an empty argument is kept as "".
    if (c == '\0') {
      out.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // This catches a last word that has no trailing NUL.
  if (!word.empty()) {
    out.push_back(std::move(word));
  }
  return out;
}
#endif

}  // namespace

std::vector<std::string> process_arguments(const cef_main_args_t* args) {
#if defined(_WIN32)
  // Windows main arguments carry only the module handle.
  (void)args;
#else
  if (args != nullptr && args->argc > 0 && args->argv != nullptr) {
    std::vector<std::string> out;
    for (int i = 0; i < args->argc; ++i) {
      // A null entry becomes "" so that the list still has argc entries.
      out.emplace_back(args->argv[i] != nullptr ? args->argv[i] : "");
    }
    return out;
  }
#endif
  {
    auto& o = override_state();
    std::lock_guard lock(o.mutex);
    if (o.arguments) {
      return *o.arguments;
    }
  }
  return own_arguments();
}

std::string current_directory() {
  std::error_code error;
  // The error_code overload does not throw; on failure it yields an empty path, so the result is
  // "".
  const std::u8string text = std::filesystem::current_path(error).u8string();
  return {text.begin(), text.end()};
}

void set_process_arguments(std::vector<std::string> arguments) {
  auto& o = override_state();
  std::lock_guard lock(o.mutex);
  o.arguments = std::move(arguments);
}

void clear_process_arguments() {
  auto& o = override_state();
  std::lock_guard lock(o.mutex);
  o.arguments.reset();
}

}  // namespace vt::standin
