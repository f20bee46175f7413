// vt_report_receiver DIR [STATUS|hang]: the reporting service's stand-in as a process, for
// clients that cannot host one themselves (the Windows build under Wine). Its certificate goes
// to DIR/receiver.crt; each request it gets is written whole to DIR/request-N.txt (its path, the
// headers, an empty line, the body). Serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "https_receiver.h"

namespace {

namespace fs = std::filesystem;
using vt::platform::testing::HttpsReceiver;
using vt::platform::testing::ReceivedRequest;

// Written under a temporary name first, so a reader never sees half a request.
void write_request(const fs::path& dir, int number, const ReceivedRequest& request) {
  const fs::path path = dir / ("request-" + std::to_string(number) + ".txt");
  const fs::path partial = fs::path(path).concat(".partial");
  {
    std::ofstream file(partial, std::ios::binary);
    file << request.path << "\n";
    for (const auto& [name, value] : request.headers)
      file << name << ": " << value << "\n";
    file << "\n" << request.body;
  }
  fs::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vt_report_receiver DIR [STATUS|hang]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string mode = argc == 3 ? argv[2] : "200";
  const bool hang = mode == "hang";
  const int status = hang ? 200 : std::atoi(mode.c_str());

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before the server's threads start

  try {
    int received = 0;
    HttpsReceiver receiver(dir, status, hang, [&](const ReceivedRequest& request) {
      write_request(dir, ++received, request);
    });
    std::printf("vt_report_receiver: listening on 127.0.0.1:%d\n", receiver.port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop_signals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vt_report_receiver: %s\n", error.what());
    return 1;
  }
  return 0;
}
