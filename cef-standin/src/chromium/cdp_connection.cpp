/*
 * Runs a DevTools protocol session over a Chromium child process's pipe pair. send writes
 * NUL-terminated JSON commands with increasing ids and records each reply callback under its id. A
 * reader thread splits incoming bytes at each NUL. It hands replies to their callbacks by id and
 * passes everything else to the event handler. When the pipe closes, every pending reply gets an
 * error and on_closed runs, all on the reader thread. stop ends the process, joins the reader and
 * closes the message pipe. write_mutex_ guards the id counter, the reply map and stopped_.
 */
#include "cdp_connection.h"

#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vt::standin {

CdpConnection::CdpConnection(ChromiumProcess process, EventHandler on_event,
                             ClosedHandler on_closed)
    : pid_(process.pid()),
      process_(std::move(process)),
      on_event_(std::move(on_event)),
      on_closed_(std::move(on_closed)) {
  // All callbacks, replies, events and on_closed run on this thread.
  reader_ = std::thread([this] { read_loop(); });
}

CdpConnection::~CdpConnection() {
  stop(std::chrono::milliseconds(0));
}

bool CdpConnection::send(const std::string& method, Json params, const std::string& session_id,
                         Reply on_reply) {
  std::lock_guard lock(write_mutex_);
  if (stopped_ || process_.command_fd() < 0) {
    return false;
  }
  // Ids count up from next_id_ under the lock, so no two commands share one.
  const int id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session_id.empty()) {
    message["sessionId"] = session_id;
  }
  std::string text = message.dump();
  // The NUL byte is the message delimiter read_loop splits on.
  text.push_back('\0');
  if (on_reply) {
    // The reply is registered before writing. dispatch needs the same lock, so it cannot look up
    // the id until this write is finished.
    replies_.emplace(id, std::move(on_reply));
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(process_.command_fd(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // On a write error or a zero-byte write the reply is removed, so its callback is never
      // called.
      replies_.erase(id);
      return false;
    }
    // Partial writes are retried until the whole text, NUL included, has been written.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void CdpConnection::stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(write_mutex_);
    if (stopped_) {
      return;
    }
    stopped_ = true;
  }
  // No other thread writes once stopped_ is set; the reader only reads.
  process_.stop(grace);
  // When stop is called from the reader thread itself (for example from on_closed), the join is
  // skipped because a thread cannot join itself.
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
    reader_.join();
  }
  process_.close_messages();
}

void CdpConnection::read_loop() {
  std::string buffer;
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(process_.message_fd(), chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // For example, buffer "A\0B\0C" dispatches A and B and leaves start at 4. The erase then keeps
    // "C" until its NUL arrives.
    for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = end + 1) {
      dispatch(std::string_view(buffer).substr(start, end - start));
    }
    buffer.erase(0, start);
  }
  std::map<int, Reply> unanswered;
  {
    std::lock_guard lock(write_mutex_);
    // The map is swapped out under the lock and the replies are called outside it, so a reply may
    // call send.
    unanswered.swap(replies_);
  }
  for (auto& [id, reply] : unanswered) {
    // Each reply still pending gets a null result and this error text.
    reply(nullptr, "the DevTools pipe closed");
  }
  if (on_closed_) {
    on_closed_();
  }
}

void CdpConnection::dispatch(std::string_view text) {
  // Parsing never throws. Bad input fails the is_object check and is skipped.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) {
    fmt::print(stderr, "vt-standin: chromium: unreadable DevTools message\n");
    return;
  }
  if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    Reply reply;
    {
      std::lock_guard lock(write_mutex_);
      if (auto it = replies_.find(id->get<int>()); it != replies_.end()) {
        reply = std::move(it->second);
        replies_.erase(it);
      }
    }
    // A reply whose id was never registered, or was already answered, is dropped.
    if (!reply) {
      return;
    }
    if (auto error = message.find("error"); error != message.end()) {
      // The error's "message" field is used, or "error" when it has none.
      reply(nullptr, error->value("message", std::string("error")));
    } else {
      static const Json empty = Json::object();
      auto result = message.find("result");
      // A reply without a result gets an empty object and an empty error string.
      reply(result != message.end() ? &*result : &empty, {});
    }
    return;
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string() || !on_event_) {
    return;
  }
  static const Json no_params = Json::object();
  auto params = message.find("params");
  // Events without params get an empty object, and a missing sessionId becomes an empty string.
  on_event_(method->get<std::string>(), params != message.end() ? *params : no_params,
            message.value("sessionId", std::string()));
}

}  // namespace vt::standin
