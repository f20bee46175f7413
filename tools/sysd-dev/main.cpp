// vt-sysd-dev: a development system daemon. Serves both sys_auth services (gRPC C++) on a Unix
// socket (or loopback TCP) and a sign-in page on 127.0.0.1, with scripted failure modes for
// tests. Stops cleanly on SIGTERM or SIGINT. Socket-activated by systemd, it serves on the
// socket its unit passes.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "dev_daemon.h"
#include "grpc/testing/grpc_daemon.h"
#include "options.h"
#include "page.h"
#include "socket_activation.h"

int main(int argc, char** argv) {
  using namespace vt::sysd_dev;
  // Usage errors print the message and then the usage text, and exit with 2; failures to start
  // exit with 1.
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "vt-sysd-dev: %s\n%s", options.error().c_str(), USAGE);
    return 2;
  }
  if (options->asked == Options::Asked::help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (options->asked == Options::Asked::version) {
    std::printf("vt-sysd-dev %s\n", VT_PRODUCT_VERSION);
    return 0;
  }

  const auto activation = take_activation_socket();
  if (!activation) {
    std::fprintf(stderr, "vt-sysd-dev: %s\n", activation.error().c_str());
    return 1;
  }
  // Activation is known only here, so this conflict cannot be checked in parse_options.
  if (*activation && (options->socket_given || options->listen_tcp)) {
    std::fprintf(stderr,
                 "vt-sysd-dev: --socket and --listen-tcp do not go with the socket "
                 "systemd passed\n");
    return 2;
  }

  // Every thread started from here on inherits the mask; the signals are taken by sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocking before any thread exists means SIGTERM and SIGINT are never delivered asynchronously
  // to any thread; they stay pending until sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    DevDaemon daemon(*options);
    httplib::Server page;
    register_page(page, daemon);
    // With port 0 httplib picks a free port and returns it, or -1 on failure. A failed fixed port
    // is turned into -1 as well, so one check covers both.
    int port = options->http_port;
    if (port == 0) {
      port = page.bind_to_any_port(options->http_host);
    } else if (!page.bind_to_port(options->http_host, port)) {
      port = -1;
    }
    if (port <= 0) {
      std::fprintf(stderr, "vt-sysd-dev: cannot listen on %s\n", options->http_host.c_str());
      return 1;
    }
    // Set before the gRPC server exists, so every InteractiveAuthAsync URL carries the final port.
    daemon.set_page_origin("http://" + options->http_host + ":" + std::to_string(port));
    std::thread http([&page] { page.listen_after_bind(); });

    const auto handler = [&daemon](const vt::platform::testing::ReceivedCall& call) {
      return daemon.handle(call);
    };
    std::unique_ptr<vt::platform::testing::GrpcDaemon> grpc;
    std::string endpoint;
    if (*activation) {
      grpc = std::make_unique<vt::platform::testing::GrpcDaemon>(
          vt::platform::testing::GrpcDaemon::InheritedListener{**activation}, handler);
      endpoint = grpc->socket_path();
    } else if (options->listen_tcp) {
      grpc = std::make_unique<vt::platform::testing::GrpcDaemon>(
          vt::platform::testing::GrpcDaemon::TcpAddress{*options->listen_tcp}, handler);
      const auto colon = options->listen_tcp->rfind(':');
      endpoint = options->listen_tcp->substr(0, colon + 1) + std::to_string(grpc->tcp_port());
    } else {
      // Errors creating the socket's parent directory are ignored here.
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(options->socket_path).parent_path(),
                                          ignored);
      grpc = std::make_unique<vt::platform::testing::GrpcDaemon>(options->socket_path, handler);
      endpoint = options->socket_path;
    }
    grpc->stop_keeping_calls();
    std::thread busy;
    if (options->busy.count() > 0) {
      grpc->hold_busy();
      // The thread uses grpc by reference, so it is joined before grpc stops. A stop signal during
      // the busy period therefore waits for the rest of it.
      busy = std::thread([&grpc, duration = options->busy] {
        std::this_thread::sleep_for(duration);
        grpc->release_busy();
      });
    }

    std::printf("vt-sysd-dev: listening on %s\n", endpoint.c_str());
    std::printf("vt-sysd-dev: sign-in page on http://%s:%d/signin\n", options->http_host.c_str(),
                port);
    // Flushed at once, so a test reading stdout through a pipe, where output is fully buffered,
    // sees the endpoints before it calls.
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    if (busy.joinable())
      busy.join();
    // gRPC stops first, then the page server; its listen loop returns so the http thread can be
    // joined before page and daemon leave scope.
    grpc->stop();
    page.stop();
    http.join();
    std::printf("vt-sysd-dev: stopped\n");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vt-sysd-dev: %s\n", error.what());
    return 1;
  }
}
