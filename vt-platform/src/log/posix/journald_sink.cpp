/*
 * Encodes each Record in journald's native field format and sends it over a non-blocking datagram
 * socket. When the datagram is refused as too large, the same bytes go through a sealed memory
 * file instead. log sets the order: report_dropped first tries to send the pending count of lost
 * records, then the record itself is sent. A full queue leads to count_dropped, which bumps the
 * counters and writes a one-time notice to the notices sink. Other send failures are not counted.
 */
#include "log/posix/journald_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "log/event_mapping.h"

namespace vt::log {
namespace {

// With no line feed in the value this writes NAME=value; otherwise it writes NAME, a line feed,
// and the length as eight bytes low byte first. For example, the 3-byte value "a\nb" gives
// "NAME\n", then 03 00 00 00 00 00 00 00, "a\nb", "\n".
void append_field(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  if (value.find('\n') == std::string_view::npos) {
    out.push_back('=');
    out.append(value);
  } else {
    out.push_back('\n');
    std::uint64_t size = value.size();
    for (int i = 0; i < 8; ++i) {
      out.push_back(static_cast<char>(size & 0xFF));
      size >>= 8;
    }
    out.append(value);
  }
  out.push_back('\n');
}

// Refuses empty paths and paths that leave no room for a terminating zero in sun_path. The length
// counts that zero byte, which address = {} supplies.
bool fill_address(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path))
    return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

constexpr std::string_view LOG_TARGET = "vt_platform::log";

// The two names may share one value; comparing both also covers systems where they differ.
bool queue_full(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

vt::expected<std::unique_ptr<JournaldSink>, std::error_code> JournaldSink::create(
    std::string identifier, std::filesystem::path socket_path, std::unique_ptr<Sink> notices) {
  // Non-blocking, and every send says so again (MSG_DONTWAIT): a full journal queue must turn
  // into a dropped record, never into a caller waiting.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1)
    return vt::unexpected(std::error_code(errno, std::generic_category()));
  // From here the handle closes the descriptor on every return. The setsockopt result is not
  // checked: with a smaller buffer, large records fail with EMSGSIZE or ENOBUFS and go through the
  // memory file.
  vt::os::OwnedHandle socket(static_cast<vt::os::NativeHandle>(fd));
  // Large records go as one datagram where the system allows; the rest through a memory file.
  const int send_buffer = 8 * 1024 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  return std::unique_ptr<JournaldSink>(new JournaldSink(
      std::move(socket), std::move(identifier), std::move(socket_path), std::move(notices)));
}

// A null notices sink is replaced by a NullSink, so count_dropped can call notices_ without
// checking it.
JournaldSink::JournaldSink(vt::os::OwnedHandle socket, std::string identifier,
                           std::filesystem::path path, std::unique_ptr<Sink> notices)
    : socket_(std::move(socket)),
      identifier_(std::move(identifier)),
      path_(std::move(path)),
      notices_(notices ? std::move(notices) : std::make_unique<NullSink>()) {}

std::string JournaldSink::encode(const Record& record, std::string_view identifier) {
  std::string out;
  // The 96 extra bytes cover the fixed field names and the short numeric values.
  out.reserve(record.message.size() + identifier.size() + 96);
  append_field(out, "MESSAGE", record.message);
  append_field(out, "PRIORITY", fmt::format("{}", journald_priority(record.level)));
  append_field(out, "SYSLOG_IDENTIFIER", identifier);
  append_field(out, "VT_EVENT_ID", fmt::format("{:#010x}", event_id(record.level)));
  append_field(out, "VT_LOG_TARGET", record.target);
  // A default CodeLocation has file "", so records made without a call site, such as the drop
  // reports, carry no CODE_* fields. file must never be null, because it is dereferenced here.
  if (*record.where.file != '\0') {
    append_field(out, "CODE_FILE", record.where.file);
    append_field(out, "CODE_LINE", fmt::format("{}", record.where.line));
    append_field(out, "CODE_FUNC", record.where.function);
  }
  return out;
}

void JournaldSink::log(const Record& record) noexcept {
  // An exception from encode or report_dropped skips count_dropped, so that record does not show
  // in dropped().
  try {
    // Records after a gap come after the line that tells of it, or not at all.
    if (!report_dropped() || send(encode(record, identifier_)) == Sent::full)
      count_dropped();
  } catch (...) {
    // Out of memory while encoding: the record is lost, the caller goes on.
  }
}

// The relaxed load keeps the common case free of a write. The exchange claims the whole count, so
// two threads never both report it; a zero after the exchange means another thread claimed it
// first. For example, with 5 unreported and the queue still full: the exchange takes 5, the send
// comes back full, 5 is added back, false is returned, and log then counts the current record,
// making 6.
bool JournaldSink::report_dropped() {
  if (unreported_.load(std::memory_order_relaxed) == 0)
    return true;
  const std::uint64_t count = unreported_.exchange(0, std::memory_order_relaxed);
  if (count == 0)
    return true;
  const std::string message =
      fmt::format("dropped {} log records while the system log was full", count);
  if (send(encode(Record{Level::Warn, LOG_TARGET, message}, identifier_)) == Sent::full) {
    unreported_.fetch_add(count, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void JournaldSink::count_dropped() noexcept {
  dropped_.fetch_add(1, std::memory_order_relaxed);
  unreported_.fetch_add(1, std::memory_order_relaxed);
  // warned_ is never reset, so the notice is written once per sink, not once per full spell.
  if (warned_.exchange(true, std::memory_order_relaxed))
    return;
  try {
    const std::string message =
        fmt::format("the system log is full; dropping records until it takes them again, socket={}",
                    path_.native());
    notices_->log(Record{Level::Warn, LOG_TARGET, message});
  } catch (...) {
  }
}

// errno is whatever send_datagram left. An address that does not fit sets EINVAL, so it does not
// fall back to the memory file; only EMSGSIZE and ENOBUFS do.
JournaldSink::Sent JournaldSink::send(const std::string& payload) const noexcept {
  const Sent sent = send_datagram(payload);
  if (sent == Sent::failed && (errno == EMSGSIZE || errno == ENOBUFS))
    return send_memfd(payload);
  return sent;
}

JournaldSink::Sent JournaldSink::send_datagram(const std::string& payload) const noexcept {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!fill_address(path_, address, length)) {
    errno = EINVAL;
    return Sent::failed;
  }
  while (true) {
    const ssize_t sent =
        ::sendto(static_cast<int>(socket_.get()), payload.data(), payload.size(),
                 MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), length);
    if (sent >= 0)
      return Sent::sent;
    // Only EINTR repeats the send. Any other error ends the loop, and only a full queue is
    // reported as full.
    if (errno != EINTR)
      return queue_full(errno) ? Sent::full : Sent::failed;
  }
}

JournaldSink::Sent JournaldSink::send_memfd(const std::string& payload) const noexcept {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!fill_address(path_, address, length))
    return Sent::failed;
  // OwnedHandle closes this descriptor on every return. SCM_RIGHTS gives the receiver its own
  // descriptor, so closing ours after sendmsg does not affect it.
  const int memfd = ::memfd_create("vt-journal", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memfd == -1)
    return Sent::failed;
  const vt::os::OwnedHandle file(static_cast<vt::os::NativeHandle>(memfd));
  std::size_t written = 0;
  // Writes may be short, so the loop keeps going from `written` until the whole payload is in the
  // file.
  while (written < payload.size()) {
    const ssize_t count = ::write(memfd, payload.data() + written, payload.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without making progress.
    if (count <= 0)
      return Sent::failed;
    written += static_cast<std::size_t>(count);
  }
  // journald only accepts a memory file that can no longer change.
  if (::fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return Sent::failed;
  }

  // Room for exactly one descriptor, aligned for cmsghdr. The message sets no iovec, so the
  // datagram carries only the descriptor.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = length;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &memfd, sizeof(int));
  while (true) {
    if (::sendmsg(static_cast<int>(socket_.get()), &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
      return Sent::sent;
    if (errno != EINTR)
      return queue_full(errno) ? Sent::full : Sent::failed;
  }
}

}  // namespace vt::log
