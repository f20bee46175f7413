// A private VT_ROOT for one test binary, set before anything reads the host's fixed paths. Its
// configuration points the daemon endpoint at a socket path where nothing listens.
#pragma once

#include <filesystem>

namespace vt::cef_host::testing {

struct TestRoot {
  std::filesystem::path root;
  std::filesystem::path daemon_socket;
};

// Created once per process; lives until the process ends.
const TestRoot& test_root();

}  // namespace vt::cef_host::testing
