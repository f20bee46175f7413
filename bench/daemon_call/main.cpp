// Sequential unary calls, each variant side by side against the same server process:
//   ours        run_daemon_call: fresh connection, HTTP/2 handshake, one call, close
//   grpc-new    gRPC C++ client, a new channel per call
//   grpc-reuse  gRPC C++ client, one channel for every call
//   replay      the bytes of one of our calls written on a fresh blocking socket and the frames
//               read until the answer's trailers: the floor of any fresh-connection call to
//               this server (what the server spends on a new connection included)
//   raw-floor   Unix socket connect + 64-byte echo, no protocol at all
// Prints median and p99 latency, client CPU per call (whole client process) and the ratios.
// Then the same for an answer as large as a daemon call accepts (a 4 MiB message), where the
// flow-control windows and the read size decide the time: ours against both gRPC C++ clients,
// with a twentieth of the calls.
//
// usage: vt_bench_daemon_call [calls [ours-only]]   (default 2000 calls, every variant)
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <nghttp2/nghttp2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "generated/sys_auth/codec.h"
#include "grpc/http2_connection.h"
#include "grpc/message_compression.h"
#include "grpc/run_daemon_call.h"
#include "grpc/stubs.h"
#include "grpc/testing/grpc_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;
using vt::platform::Response;
using vt::platform::SystemAuthInteractiveClient;

// Full method path sent as the :path header by the generic gRPC calls and the replayed bytes; the
// gRPC daemons here answer whatever arrives, so it only has to be a well-formed path.
constexpr const char* METHOD = "/sys_auth.SystemAuthInteractive/InteractiveAuthAsync";

// A message of exactly the 4 MiB a daemon call accepts: a url field of this length, its tag and
// its 4-byte length.
constexpr std::size_t LARGE_URL_BYTES = vt::platform::MAX_RESPONSE_MESSAGE_BYTES - 5;

// Copies at most sizeof(sun_path) - 1 bytes, so a longer path is cut short, and the zeroed struct
// always leaves a terminating NUL after it.
sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
  return address;
}

// Only the body is set; every other field of the answer keeps its default.
vt::platform::testing::Answer answer_of(const sys_auth::InteractiveAuthAsyncResponse& response) {
  vt::platform::testing::Answer answer;
  answer.body = vt::platform::encode_message(response);
  return answer;
}

// The server process: a gRPC daemon with a small answer, one with a 4 MiB answer and a 64-byte
// echo listener. Runs until killed.
[[noreturn]] void serve(const std::string& grpc_path, const std::string& large_path,
                        const std::string& echo_path, int ready) {
  using vt::platform::testing::GrpcDaemon;
  using vt::platform::testing::ReceivedCall;
  // The small answer: a sign-in URL and a 64-character header token, encoded once and copied into
  // each reply by the lambda.
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url("http://127.0.0.1:43123/signin/0123456789abcdef");
  response.set_header_token(std::string(64, 'h'));
  const auto answer = answer_of(response);
  // Each daemon listens on its own socket, so the small and 4 MiB variants never share a
  // connection or a server queue.
  GrpcDaemon daemon(
      grpc_path, [answer](const ReceivedCall&) { return answer; }, GrpcDaemon::Listener::grpc);
  sys_auth::InteractiveAuthAsyncResponse large_response;
  large_response.set_url(std::string(LARGE_URL_BYTES, 'u'));
  const auto large = answer_of(large_response);
  GrpcDaemon large_daemon(
      large_path, [large](const ReceivedCall&) { return large; }, GrpcDaemon::Listener::grpc);

  // The echo listener shares the server process with the daemons, so the raw floor pays the same
  // process's scheduling.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(echo_path);
  ::unlink(echo_path.c_str());
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener, 128) != 0) {
    std::_Exit(1);
  }
  // Written only after both daemons exist and the echo socket listens; the parent's read of this
  // byte is what stops the first call racing the server's start-up.
  char byte = 1;
  if (::write(ready, &byte, 1) != 1)
    std::_Exit(1);
  // One connection at a time: read until 64 bytes or end of stream, echo only a complete 64, then
  // close.
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
      continue;
    char buffer[64];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof buffer)
      (void)!::write(fd, buffer, sizeof buffer);
    ::close(fd);
  }
}

// User plus system time of the whole process in microseconds, so threads a gRPC client starts in
// the background count towards its per-call CPU.
double process_cpu_us() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Result {
  std::string name;
  double median_us = 0;
  double p99_us = 0;
  double cpu_us = 0;
  int failures = 0;
};

// Warm-up is a tenth of the calls, capped at 200 (2000 calls give 200, 5 give none), and its time
// and CPU are not measured.
Result measure(const std::string& name, int calls, const std::function<bool()>& call) {
  for (int i = 0; i < std::min(200, calls / 10); ++i)
    call();  // warm-up
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(calls));
  Result result{name};
  const double cpu_before = process_cpu_us();
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    if (!call())
      ++result.failures;
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  // Per-call CPU is the process delta over the measured loop only, divided by the number of calls.
  result.cpu_us = (process_cpu_us() - cpu_before) / calls;
  std::sort(samples.begin(), samples.end());
  // Upper median of the sorted samples: 2000 samples give index 1000.
  result.median_us = samples[samples.size() / 2];
  // 2000 samples give index 1980; with fewer than 100 the index is clamped to the last sample.
  result.p99_us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  return result;
}

// Returns whether the call's status was OK; the response bytes are not checked. The tag value 1
// only has to be non-null, since one call is in flight.
bool generic_unary_call(grpc::GenericStub& stub) {
  grpc::ClientContext context;
  grpc::CompletionQueue queue;
  sys_auth::InteractiveAuthAsyncRequest request;
  const std::string body = vt::platform::encode_message(request);
  grpc::Slice slice(body);
  grpc::ByteBuffer request_bytes(&slice, 1);
  auto reader = stub.PrepareUnaryCall(&context, METHOD, request_bytes, &queue);
  reader->StartCall();
  grpc::ByteBuffer response;
  grpc::Status status;
  reader->Finish(&response, &status, reinterpret_cast<void*>(1));
  void* tag = nullptr;
  bool ok = false;
  // The single Next returns when Finish completes.
  queue.Next(&tag, &ok);
  // A completion queue has to be shut down and drained before it is destroyed, hence the empty
  // loop.
  queue.Shutdown();
  while (queue.Next(&tag, &ok)) {
  }
  return status.ok();
}

// What our client writes for one call: preface, SETTINGS, the connection's WINDOW_UPDATE, HEADERS
// and the DATA of an empty request, made by nghttp2 the way the client makes them.
std::string one_call_bytes() {
  // The session gets no callbacks: it is used only to serialise frames into memory, never to read.
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session* session = nullptr;
  nghttp2_session_client_new(&session, callbacks, nullptr);
  nghttp2_session_callbacks_del(callbacks);
  // Turning push off and setting the per-stream window, then widening the connection window on
  // stream 0, yield the SETTINGS and WINDOW_UPDATE frames of the call's opening.
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, vt::platform::RECEIVE_WINDOW_BYTES}};
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0,
                                        vt::platform::RECEIVE_WINDOW_BYTES);
  auto nv = [](const char* name, const char* value) {
    return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name)),
                      reinterpret_cast<std::uint8_t*>(const_cast<char*>(value)), std::strlen(name),
                      std::strlen(value), NGHTTP2_NV_FLAG_NONE};
  };
  const std::string accepted(vt::platform::ACCEPTED_MESSAGE_ENCODINGS);
  const nghttp2_nv headers[] = {
      nv(":method", "POST"),        nv(":scheme", "http"),
      nv(":path", METHOD),          nv(":authority", ":123"),
      nv("te", "trailers"),         nv("content-type", "application/grpc"),
      nv("grpc-timeout", "10000m"), nv("grpc-accept-encoding", accepted.c_str())};
  nghttp2_data_provider body{};
  body.read_callback = [](nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t,
                          std::uint32_t* flags, nghttp2_data_source*, void*) -> ssize_t {
    // The 5-byte gRPC message prefix: flag byte 0 (uncompressed) and a 4-byte length of 0.
    std::memset(buf, 0, 5);  // an empty message: no compression, length 0
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    return 5;
  };
  nghttp2_submit_request(session, nullptr, headers, std::size(headers), &body, nullptr);
  std::string bytes;
  const std::uint8_t* data = nullptr;
  // mem_send returns 0 once nothing more is queued, ending the loop; the collected bytes start
  // with the client preface.
  for (ssize_t n; (n = nghttp2_session_mem_send(session, &data)) > 0;)
    bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  nghttp2_session_del(session);
  return bytes;
}

// Writes `request` on a fresh connection and reads frames until stream 1's trailers.
bool replay_call(const std::string& path, const std::string& request) {
  // The replayed bytes open the connection themselves, so any SETTINGS the server sends are read
  // and skipped, never answered.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(path);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
  std::string in;
  char buffer[4096];
  bool done = false;
  while (ok && !done) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ok = n > 0;
    if (!ok)
      break;
    in.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    // Each frame has a 9-byte header: 24-bit length, type, flags, 31-bit stream id. Bytes 00 00 0a
    // 01 05 00 00 00 01 are a 10-byte HEADERS frame with END_STREAM on stream 1, which ends the
    // loop.
    while (!done && in.size() - at >= 9) {
      const auto* h = reinterpret_cast<const unsigned char*>(in.data() + at);
      const std::size_t length = (std::size_t{h[0]} << 16) | (std::size_t{h[1]} << 8) | h[2];
      // A frame not fully received yet stays in the buffer until the next read appends the rest.
      if (in.size() - at < 9 + length)
        break;
      const bool end_stream = (h[4] & 0x1) != 0;
      const std::uint32_t stream = (std::uint32_t{h[5]} & 0x7f) << 24 | std::uint32_t{h[6]} << 16 |
                                   std::uint32_t{h[7]} << 8 | h[8];
      // The reply's first HEADERS frame carries no END_STREAM when data follows, so only the
      // closing HEADERS frame on stream 1 matches here.
      done = h[3] == 0x1 && end_stream && stream == 1;  // trailers
      at += 9 + length;
    }
    // Whole frames are dropped, keeping a trailing partial frame for the next pass.
    in.erase(0, at);
  }
  ::close(fd);
  return ok && done;
}

// Each call opens its own connection and uses the default CallLimits; success is only that a
// response came back.
bool our_call(const std::string& path) {
  sys_auth::InteractiveAuthAsyncRequest request;
  auto r = vt::platform::run_daemon_call<SystemAuthInteractiveClient,
                                         Response<sys_auth::InteractiveAuthAsyncResponse>>(
      path, vt::platform::CallLimits{}, [request](SystemAuthInteractiveClient& client) {
        return client.interactive_auth_async(request);
      });
  return r.has_value();
}

// Channel creation, connection and handshake all fall inside the timed call.
bool new_channel_call(const std::string& path) {
  auto channel = grpc::CreateChannel("unix:" + path, grpc::InsecureChannelCredentials());
  grpc::GenericStub stub(channel);
  return generic_unary_call(stub);
}

// The channel is made before measure starts, so the warm-up calls connect it and every timed call
// reuses that connection.
Result measure_reused_channel(const std::string& name, int calls, const std::string& path) {
  auto channel = grpc::CreateChannel("unix:" + path, grpc::InsecureChannelCredentials());
  grpc::GenericStub stub(channel);
  return measure(name, calls, [&] { return generic_unary_call(stub); });
}

void print_table(const std::vector<Result>& results) {
  // Ratios are against the first entry, so each table must list ours first; its own row reads
  // 1.00x.
  const Result& ours = results[0];
  std::printf(
      "| variant | median µs | p99 µs | client CPU µs/call | median vs ours | failures |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const auto& r : results) {
    std::printf("| %s | %.1f | %.1f | %.1f | %.2fx | %d |\n", r.name.c_str(), r.median_us, r.p99_us,
                r.cpu_us, r.median_us / ours.median_us, r.failures);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  // The process id in the directory name keeps concurrent runs from sharing sockets.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vt-bench-daemon-call-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string grpc_path = (dir / "sys.sock").string();
  const std::string large_path = (dir / "large.sock").string();
  const std::string echo_path = (dir / "echo.sock").string();

  int ready[2];
  if (::pipe(ready) != 0)
    return 1;
  // Fork before this process starts any thread.
  const pid_t server = ::fork();
  // serve never returns, so the child never reaches the client code below.
  if (server == 0) {
    ::close(ready[0]);
    serve(grpc_path, large_path, echo_path, ready[1]);
  }
  ::close(ready[1]);
  char byte = 0;
  // If the server exits before writing its byte, the read sees end of file and the run stops.
  if (::read(ready[0], &byte, 1) != 1) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }

  // Any second argument, whatever its value, selects the ours-only mode.
  const bool ours_only = argc > 2;
  std::vector<Result> results;
  // 2000 calls give 100 large calls; fewer than 100 calls still give 5.
  const int large_calls = std::max(5, calls / 20);
  results.push_back(measure("ours (fresh connection)", calls, [&] { return our_call(grpc_path); }));
  std::vector<Result> large_results;
  large_results.push_back(measure("ours (fresh connection), 4 MiB answer", large_calls,
                                  [&] { return our_call(large_path); }));
  if (ours_only) {
    for (const auto& r : {results[0], large_results[0]}) {
      std::printf("%s: median %.1f us, p99 %.1f us, client CPU %.1f us/call, %d failures\n",
                  r.name.c_str(), r.median_us, r.p99_us, r.cpu_us, r.failures);
    }
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    // Exit status 0 only when both of ours' measurements had no failures.
    return large_results[0].failures == 0 && results[0].failures == 0 ? 0 : 1;
  }
  results.push_back(measure("gRPC C++, new channel per call", calls,
                            [&] { return new_channel_call(grpc_path); }));
  large_results.push_back(measure("gRPC C++, new channel per call, 4 MiB answer", large_calls,
                                  [&] { return new_channel_call(large_path); }));
  results.push_back(measure_reused_channel("gRPC C++, one reused channel", calls, grpc_path));
  large_results.push_back(measure_reused_channel("gRPC C++, one reused channel, 4 MiB answer",
                                                 large_calls, large_path));
  const std::string call_bytes = one_call_bytes();
  results.push_back(measure("same bytes, blocking socket", calls,
                            [&] { return replay_call(grpc_path, call_bytes); }));
  results.push_back(measure("raw connect + 64-byte echo", calls, [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(echo_path);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    char buffer[64] = {};
    ok = ok && ::write(fd, buffer, sizeof buffer) == 64;
    std::size_t got = 0;
    while (ok && got < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok && got == sizeof buffer;
  }));

  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);

  // Index order follows the pushes: 0 ours, 1 new channel, 2 reused channel, 3 replay, 4 raw echo.
  const Result& ours = results[0];
  std::printf("daemon_call: %d sequential unary calls per variant, same server process\n\n", calls);
  print_table(results);
  // Ratios within one run, so that the machine's speed cancels out.
  const double vs_new = results[1].median_us / ours.median_us;
  // Values below 1 mean ours is faster; a 150 µs ours against a 100 µs reused channel gives 1.50x,
  // just meeting the target.
  const double vs_reuse = ours.median_us / results[2].median_us;
  const double vs_replay = ours.median_us / results[3].median_us;
  // Compares CPU, not latency: ours against a connect and echo that runs no protocol at all.
  const double cpu_vs_echo = ours.cpu_us / results[4].cpu_us;
  std::printf(
      "\ntargets: >= 8x faster than new-channel gRPC: %.1fx %s; <= 1.5x a reused "
      "channel: %.2fx %s; client CPU <= 2.5x the raw echo's: %.2fx %s\n",
      vs_new, vs_new >= 8 ? "met" : "NOT met", vs_reuse, vs_reuse <= 1.5 ? "met" : "NOT met",
      cpu_vs_echo, cpu_vs_echo <= 2.5 ? "met" : "NOT met");
  std::printf("fresh-connection floor: ours is %.2fx the same bytes on a blocking socket\n",
              vs_replay);
  std::printf("\n%d sequential unary calls per variant with a 4 MiB answer\n\n", large_calls);
  print_table(large_results);
  // In the large table index 0 is ours, 1 the new channel and 2 the reused one, so the two ratios
  // read in that order.
  std::printf("\n4 MiB answer: ours is %.2fx a reused gRPC C++ channel, %.2fx a new one\n",
              large_results[0].median_us / large_results[2].median_us,
              large_results[0].median_us / large_results[1].median_us);
  int failures = 0;
  // Failures from both tables are summed; any single failure makes the exit status 1.
  for (const auto* list : {&results, &large_results}) {
    for (const auto& r : *list)
      failures += r.failures;
  }
  return failures == 0 ? 0 : 1;
}
