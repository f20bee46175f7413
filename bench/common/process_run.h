// What the process benchmarks share: starting a program with a result pipe as descriptor 3, and
// reading a percentile off the measurements.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vt::bench {

enum class Output { inherited, discarded };

// Starts `args` (program first) with `env` added and `result_fd` as descriptor 3.
inline pid_t spawn_with_result_pipe(const std::vector<std::string>& args,
                                    const std::vector<std::string>& env, int result_fd,
                                    Output output = Output::inherited) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(result_fd, 3);  // dup2 clears close-on-exec on the copy
    if (output == Output::discarded) {
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
      ::putenv(const_cast<char*>(e.c_str()));
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The value at fraction `p` of the sorted values (nearest rank); 0 for none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace vt::bench
