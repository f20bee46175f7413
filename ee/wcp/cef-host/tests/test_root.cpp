#include "test_root.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vt::cef_host::testing {

const TestRoot& test_root() {
  static const TestRoot root = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vt-cef-host-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    TestRoot made{pattern, std::filesystem::path(pattern) / "no-daemon.sock"};
    std::filesystem::create_directories(made.root / "etc/vantorine");
    std::ofstream(made.root / "etc/vantorine/config.json")
        << R"({"debug": false, "socket_default": {"linux": ")" << made.daemon_socket.string()
        << R"(", "fallback": ""}, "socket_ctrl": {"fallback": ""}})";
    ::setenv("VT_ROOT", made.root.c_str(), 1);
    return made;
  }();
  return root;
}

}  // namespace vt::cef_host::testing
