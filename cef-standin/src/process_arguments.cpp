#include "process_arguments.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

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

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::string word;
  for (char c : raw) {
    if (c == '\0') {
      out.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) {
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace

std::vector<std::string> process_arguments(const cef_main_args_t* args) {
  if (args != nullptr && args->argc > 0 && args->argv != nullptr) {
    std::vector<std::string> out;
    for (int i = 0; i < args->argc; ++i) {
      out.emplace_back(args->argv[i] != nullptr ? args->argv[i] : "");
    }
    return out;
  }
  {
    auto& o = override_state();
    std::lock_guard lock(o.mutex);
    if (o.arguments) {
      return *o.arguments;
    }
  }
  return own_arguments();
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
