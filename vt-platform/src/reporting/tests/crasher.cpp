// A process that sets up error reporting into a queue folder and then fails as told, so that
// the tests see what a real crash leaves behind.
//   vt_reporting_crasher <report dir> null|abort|terminate|fatal|wait
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "reporting/reporting.h"

namespace {

// Out of line and named, so that a frame of this program is on the crashed stack. A real fault,
// not a sanitizer's finding, in the sanitizer builds too.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void dereference(volatile int* pointer) {
  *pointer = 42;
}

// Read through volatile, so that no optimiser can propagate the null into dereference() and
// drop the store as undefined behaviour: the crash happens in every build type.
volatile int* volatile g_nowhere = nullptr;

[[gnu::noinline]] void crash_in_our_code() {
  dereference(g_nowhere);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  vt::platform::ReportingOptions options;
  options.report_dir = argv[1];
  options.process_type = "renderer";
  auto guard = vt::platform::init_error_reporting(options);
  const std::string_view how = argv[2];
  if (how == "null") {
    crash_in_our_code();
  } else if (how == "abort") {
    std::abort();
  } else if (how == "terminate") {
    throw std::runtime_error("nobody caught this");
  } else if (how == "fatal") {
    vt::platform::fatal_error("lock order violated");
  } else if (how == "wait") {
    // Killed from outside while it waits.
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return 0;
}
