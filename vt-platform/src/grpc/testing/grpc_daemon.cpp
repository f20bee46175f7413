/*
 * Runs a gRPC callback server with one generic service that answers every call through the
 * daemon's handler, while the daemon itself handles the connections. Service makes one Reactor per
 * call. The reactor reads the single request message, asks GrpcDaemon::handle for an Answer, and
 * turns it into metadata, compression, a body and a status, or into a cut connection or a call
 * left open. In the own-listener modes an accept thread takes each connection, keeps a duplicate
 * descriptor of it to observe, and hands the original to the server. A pipe wakes that thread for
 * stop and for busy changes, and mutex_ guards the history, the watched connections and the
 * fillers.
 */
#include "grpc/testing/grpc_daemon.h"

#include <fcntl.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

// gRPC C++ and abseil come from the distribution without ThreadSanitizer instrumentation; their own
// synchronisation (abseil's futex-based Mutex) is invisible to it, so reports whose stacks lie in
// those libraries are not about our code. Only read by ThreadSanitizer builds.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libabsl_*.so*\n"
         "race:libgrpc.so*\n"
         "race:libgrpc++.so*\n"
         "race:libgpr.so*\n";
}

namespace vt::platform::testing {
namespace {

// Joins the buffer's slices into one string; if Dump fails the result is empty, the same as an
// empty request.
std::string to_string(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok())
    return out;
  for (const auto& s : slices)
    out.append(reinterpret_cast<const char*>(s.begin()), s.size());
  return out;
}

// Lives for one call: Service creates it with new, and OnDone deletes it once gRPC has no more use
// for it.
class Reactor : public grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
 public:
  Reactor(GrpcDaemon* daemon, grpc::GenericCallbackServerContext* context)
      : daemon_(daemon), context_(context) {
    // The read starts in the constructor, so each call gets exactly one request read.
    StartRead(&request_);
  }

  // A read that fails (the client sent no message) ends the call as Internal without asking the
  // handler.
  void OnReadDone(bool ok) override {
    if (!ok) {
      finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request message"));
      return;
    }
    ReceivedCall call{context_->method(), context_->host(), to_string(request_), timeout_left()};
    const Answer answer = daemon_->handle(std::move(call));
    // The sleep happens on gRPC's callback thread before any header goes out, so the client sees
    // nothing for the whole delay.
    if (answer.delay.count() > 0)
      std::this_thread::sleep_for(answer.delay);
    for (const auto& [key, value] : answer.initial_metadata)
      context_->AddInitialMetadata(key, value);
    for (const auto& [key, value] : answer.trailing_metadata)
      context_->AddTrailingMetadata(key, value);
    if (answer.compression != Compression::none) {
      context_->set_compression_algorithm(
          answer.compression == Compression::gzip ? GRPC_COMPRESS_GZIP : GRPC_COMPRESS_DEFLATE);
    }
    // The call is left unfinished here. OnSendInitialMetadataDone cuts the connections, and the
    // call then ends through OnCancel.
    if (answer.cut_connection) {
      // Mid-call: the answer has begun (its headers are out) when the connection breaks.
      StartSendInitialMetadata();
      return;
    }
    // With no Finish, the call stays open until a cancel, for example the one that stop()'s server
    // shutdown causes, reaches OnCancel.
    if (answer.never_answer)
      return;
    // The handler's code is passed on unchanged, so any int becomes a wire status as it is.
    const grpc::Status status(static_cast<grpc::StatusCode>(answer.status_code),
                              answer.status_message);
    if (answer.body) {
      // response_ is a member because the buffer has to stay alive until the write that
      // StartWriteAndFinish begins has completed.
      grpc::Slice slice(*answer.body);
      response_ = grpc::ByteBuffer(&slice, 1);
      std::lock_guard lock(mutex_);
      // A cancel may already have finished the call; finishing twice is not allowed, so the write
      // is skipped.
      if (finished_)
        return;
      finished_ = true;
      StartWriteAndFinish(&response_, grpc::WriteOptions(), status);
    } else {
      finish(status);
    }
  }

  // Shuts down every watched connection, not only this call's, once the headers have gone out,
  // whether or not the send succeeded.
  void OnSendInitialMetadataDone(bool /*ok*/) override { daemon_->cut_connections(); }

  // May race with OnReadDone; finish() lets only the first of the two end the call.
  void OnCancel() override { finish(grpc::Status::CANCELLED); }

  // gRPC reports a call without a deadline as time_point::max(); any other deadline is returned as
  // what remains, which is negative once it has passed.
  std::optional<std::chrono::milliseconds> timeout_left() const {
    const auto deadline = context_->deadline();
    if (deadline == std::chrono::system_clock::time_point::max())
      return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::system_clock::now());
  }
  void OnDone() override { delete this; }

 private:
  // Serialises with the body path in OnReadDone under mutex_, so that Finish runs at most once per
  // call.
  void finish(const grpc::Status& status) {
    std::lock_guard lock(mutex_);
    if (finished_)
      return;
    finished_ = true;
    Finish(status);
  }

  GrpcDaemon* daemon_;
  grpc::GenericCallbackServerContext* context_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer response_;
  std::mutex mutex_;
  bool finished_ = false;
};

class Service : public grpc::CallbackGenericService {
 public:
  explicit Service(GrpcDaemon* daemon) : daemon_(daemon) {}
  // One new Reactor per incoming call; gRPC then owns it until OnDone.
  grpc::ServerGenericBidiReactor* CreateReactor(
      grpc::GenericCallbackServerContext* context) override {
    return new Reactor(daemon_, context);
  }

 private:
  GrpcDaemon* daemon_;
};

// Refuses a path of sizeof(sun_path) bytes or more, so the zeroed structure always keeps a
// terminating zero after the copied path.
sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

}  // namespace

GrpcDaemon::GrpcDaemon(std::string socket_path, Handler handler, Listener listener)
    : socket_path_(std::move(socket_path)), handler_(std::move(handler)) {
  ::unlink(socket_path_.c_str());
  // The server starts before the listener exists, so the accept loop can hand over connections
  // from its first accept. gRPC binds the path itself only in the grpc mode.
  start_server(listener == Listener::grpc);
  // In the grpc mode listener_ stays empty, so hold_busy and release_busy do nothing and no
  // connection is watched.
  if (listener == Listener::grpc)
    return;

  // The backlog of 64 is the one release_busy restores after hold_busy has shrunk it.
  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(socket_path_);
  if (!listener_ ||
      ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_.get(), 64) != 0) {
    throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
  }
  start_accepting();
}

GrpcDaemon::GrpcDaemon(InheritedListener listener, Handler handler)
    : owns_socket_file_(false), handler_(std::move(handler)), listener_(listener.fd) {
  sockaddr_un address{};
  socklen_t length = sizeof(address);
  // A named socket's address length reaches past sun_family; an unnamed socket returns only the
  // family, which fails the length check.
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) {
    throw std::runtime_error("the inherited socket is not a named Unix socket");
  }
  // strnlen stops at the bytes getsockname filled in, so a path without a terminating zero still
  // gets the right length.
  socket_path_.assign(address.sun_path,
                      ::strnlen(address.sun_path, length - offsetof(sockaddr_un, sun_path)));
  (void)::fcntl(listener_.get(), F_SETFD, FD_CLOEXEC);
  start_server(false);
  start_accepting();
}

// service_ is declared before server_, so it is destroyed after the server that uses it.
void GrpcDaemon::start_server(bool grpc_listens) {
  service_ = std::make_unique<Service>(this);
  grpc::ServerBuilder builder;
  builder.RegisterCallbackGenericService(service_.get());
  if (grpc_listens)
    builder.AddListeningPort("unix:" + socket_path_, grpc::InsecureServerCredentials());
  server_ = builder.BuildAndStart();
  if (!server_)
    throw std::runtime_error("gRPC server did not start");
}

void GrpcDaemon::start_accepting() {
  int wake[2];
  // The pipe exists before the thread starts, so the loop always has a wake-up descriptor to poll.
  if (::pipe2(wake, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  wake_read_.reset(wake[0]);
  wake_write_.reset(wake[1]);
  acceptor_ = std::thread([this] { accept_loop(); });
}

GrpcDaemon::~GrpcDaemon() {
  stop();
  // The server goes while the watched copies of its connections are still open: destroyed after
  // them, it sometimes took ten seconds to go once a client had reset a call in the middle of a
  // large answer.
  server_.reset();
}

void GrpcDaemon::stop() {
  // The first caller sets stopped_ and does the work; every later call, including the
  // destructor's, returns here.
  if (stopped_.exchange(true))
    return;
  if (acceptor_.joinable()) {
    // The byte wakes the accept loop, which sees stopped_ and returns; only then is listener_
    // closed below.
    char byte = 0;
    (void)::write(wake_write_.get(), &byte, 1);
    acceptor_.join();
  }
  // A deadline of now cancels the calls still running at once, which ends never_answer calls
  // through OnCancel.
  server_->Shutdown(std::chrono::system_clock::now());
  server_->Wait();
  std::lock_guard lock(mutex_);
  busy_fillers_.clear();
  for (vt::UniqueFd* fd : {&listener_, &wake_read_, &wake_write_})
    static_cast<void>(fd->close());
  // A TCP daemon and a daemon serving an inherited socket have no socket file of their own to
  // remove.
  if (tcp_port_ == 0 && owns_socket_file_)
    ::unlink(socket_path_.c_str());
  // Shutting down the watched duplicates breaks the connections even where gRPC still holds its
  // own descriptors.
  for (const vt::UniqueFd& fd : connection_watch_) {
    if (fd)
      ::shutdown(fd.get(), SHUT_RDWR);
  }
}

// host_port is kept in socket_path_. No accept thread or listener is started, so acceptor_ is not
// joinable in stop() and connection_count() stays 0.
GrpcDaemon::GrpcDaemon(TcpAddress address, Handler handler)
    : socket_path_(std::move(address.host_port)), handler_(std::move(handler)) {
  service_ = std::make_unique<Service>(this);
  grpc::ServerBuilder builder;
  builder.RegisterCallbackGenericService(service_.get());
  // gRPC writes the bound port into tcp_port_ during BuildAndStart; with port 0 that is the free
  // port it chose, and a value of 0 or less means binding failed.
  builder.AddListeningPort(socket_path_, grpc::InsecureServerCredentials(), &tcp_port_);
  server_ = builder.BuildAndStart();
  if (!server_ || tcp_port_ <= 0)
    throw std::runtime_error("gRPC server cannot listen on " + socket_path_);
}

void GrpcDaemon::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{wake_read_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    // While busy the listener is left alone so that its backlog stays full.
    const nfds_t count = busy_ ? 1 : 2;
    // An infinite wait that only a connection or the wake pipe ends. EINTR retries, and any other
    // poll error ends the loop for good.
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // A wake byte means either stop or a busy change, so the loop polls again with the current
    // busy_.
    if (fds[0].revents != 0) {
      char byte;
      (void)::read(wake_read_.get(), &byte, 1);
      if (stopped_)
        return;
      continue;
    }
    // busy_ may have been set after poll returned; the connection then stays in the backlog.
    if (busy_)
      continue;
    // gRPC drives the socket from its own poller and expects it non-blocking.
    const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
      continue;
    // The duplicate survives gRPC closing its own descriptor, so the daemon can still poll for the
    // client's hang-up or shut the connection down.
    vt::UniqueFd watch(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    {
      std::lock_guard lock(mutex_);
      // Stale watches are closed on each new connection, before the new one is added.
      forget_closed_connections();
      connection_watch_.push_back(std::move(watch));
    }
    changed_.notify_all();
    // From here on the accepted descriptor belongs to gRPC.
    grpc::AddInsecureChannelFromFd(server_.get(), fd);
  }
}

// A closed watch keeps its slot as an empty descriptor, so accept-order indices stay valid and
// connection_count() keeps counting it.
void GrpcDaemon::forget_closed_connections() {
  // A daemon that runs for many sign-ins would otherwise keep one descriptor per connection.
  for (vt::UniqueFd& fd : connection_watch_) {
    if (!fd)
      continue;
    pollfd watch{fd.get(), POLLRDHUP, 0};
    // A zero timeout only looks at the current state; POLLRDHUP reports the peer having shut down
    // its writing side.
    if (::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
      static_cast<void>(fd.close());
  }
}

void GrpcDaemon::hold_busy() {
  // Returns when gRPC's own listener is in use, including the TCP daemon.
  if (!listener_)
    return;  // gRPC's own listener cannot be held
  // busy_ is set before the wake byte, so the woken loop polls without the listener and accepts no
  // filler.
  busy_ = true;
  char byte = 0;
  (void)::write(wake_write_.get(), &byte, 1);
  std::lock_guard lock(mutex_);
  ::listen(listener_.get(), 0);
  // Connections nobody accepts fill the backlog; then a connect would block.
  for (;;) {
    vt::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_un address = address_of(socket_path_);
    // The filler socket is non-blocking, so once the backlog is full connect fails instead of
    // waiting, and the loop ends there.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      break;
    busy_fillers_.push_back(std::move(fd));
  }
}

void GrpcDaemon::release_busy() {
  if (!listener_)
    return;
  {
    std::lock_guard lock(mutex_);
    // The filler connections are still queued; drop them from the backlog.
    for (std::size_t i = 0; i < busy_fillers_.size(); ++i)
      const vt::UniqueFd dropped(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    busy_fillers_.clear();
    ::listen(listener_.get(), 64);
  }
  // Cleared only after the backlog is back to 64, then the loop is woken to poll the listener
  // again.
  busy_ = false;
  char byte = 0;
  (void)::write(wake_write_.get(), &byte, 1);
}

Answer GrpcDaemon::handle(ReceivedCall call) {
  // The handler runs outside mutex_, so it may take its time without blocking calls() or the
  // accept loop.
  Answer answer = handler_(call);
  {
    std::lock_guard lock(mutex_);
    // Counted even when no history is kept, so wait_for_calls still works after
    // stop_keeping_calls().
    ++call_count_;
    if (keep_calls_)
      calls_.push_back(std::move(call));
  }
  changed_.notify_all();
  return answer;
}

void GrpcDaemon::cut_connections() {
  std::lock_guard lock(mutex_);
  for (const vt::UniqueFd& fd : connection_watch_) {
    if (fd)
      ::shutdown(fd.get(), SHUT_RDWR);
  }
}

std::vector<ReceivedCall> GrpcDaemon::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller can use it while calls keep arriving.
  return calls_;
}

void GrpcDaemon::stop_keeping_calls() {
  std::lock_guard lock(mutex_);
  keep_calls_ = false;
  // Assigning an empty vector also gives back the memory the history held.
  calls_ = {};
}

std::size_t GrpcDaemon::connection_count() const {
  std::lock_guard lock(mutex_);
  return connection_watch_.size();
}

bool GrpcDaemon::client_closed(std::size_t index) const {
  std::lock_guard lock(mutex_);
  // An index of a connection not yet accepted counts as not closed.
  if (index >= connection_watch_.size())
    return false;
  if (!connection_watch_[index])
    return true;  // seen closed and forgotten
  pollfd fd{connection_watch_[index].get(), POLLRDHUP, 0};
  // Unlike forget_closed_connections, POLLERR alone does not count as closed here.
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLRDHUP | POLLHUP)) != 0;
}

void GrpcDaemon::wait_for_calls(std::size_t n) const {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups; with fewer than n calls ever arriving this
  // waits forever.
  changed_.wait(lock, [&] { return call_count_ >= n; });
}

}  // namespace vt::platform::testing
