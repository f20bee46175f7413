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

}  // namespace

vt::expected<std::unique_ptr<JournaldSink>, std::error_code> JournaldSink::create(
    std::string identifier, std::filesystem::path socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd == -1)
    return vt::unexpected(std::error_code(errno, std::generic_category()));
  vt::os::OwnedHandle socket(static_cast<vt::os::NativeHandle>(fd));
  // Large records go as one datagram where the system allows; the rest through a memory file.
  const int send_buffer = 8 * 1024 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  return std::unique_ptr<JournaldSink>(
      new JournaldSink(std::move(socket), std::move(identifier), std::move(socket_path)));
}

JournaldSink::JournaldSink(vt::os::OwnedHandle socket, std::string identifier,
                           std::filesystem::path path)
    : socket_(std::move(socket)), identifier_(std::move(identifier)), path_(std::move(path)) {}

std::string JournaldSink::encode(const Record& record, std::string_view identifier) {
  std::string out;
  out.reserve(record.message.size() + identifier.size() + 96);
  append_field(out, "MESSAGE", record.message);
  append_field(out, "PRIORITY", fmt::format("{}", journald_priority(record.level)));
  append_field(out, "SYSLOG_IDENTIFIER", identifier);
  append_field(out, "VT_EVENT_ID", fmt::format("{:#010x}", event_id(record.level)));
  append_field(out, "VT_LOG_TARGET", record.target);
  if (*record.where.file != '\0') {
    append_field(out, "CODE_FILE", record.where.file);
    append_field(out, "CODE_LINE", fmt::format("{}", record.where.line));
    append_field(out, "CODE_FUNC", record.where.function);
  }
  return out;
}

void JournaldSink::log(const Record& record) noexcept {
  try {
    const std::string payload = encode(record, identifier_);
    if (!send_datagram(payload)) {
      if (errno == EMSGSIZE || errno == ENOBUFS)
        static_cast<void>(send_memfd(payload));
    }
  } catch (...) {
    // Out of memory while encoding: the record is lost, the caller goes on.
  }
}

bool JournaldSink::send_datagram(const std::string& payload) const noexcept {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!fill_address(path_, address, length)) {
    errno = EINVAL;
    return false;
  }
  while (true) {
    const ssize_t sent =
        ::sendto(static_cast<int>(socket_.get()), payload.data(), payload.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
    if (sent >= 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

bool JournaldSink::send_memfd(const std::string& payload) const noexcept {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!fill_address(path_, address, length))
    return false;
  const int memfd = ::memfd_create("vt-journal", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memfd == -1)
    return false;
  const vt::os::OwnedHandle file(static_cast<vt::os::NativeHandle>(memfd));
  std::size_t written = 0;
  while (written < payload.size()) {
    const ssize_t count = ::write(memfd, payload.data() + written, payload.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    written += static_cast<std::size_t>(count);
  }
  // journald only accepts a memory file that can no longer change.
  if (::fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return false;
  }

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
    if (::sendmsg(static_cast<int>(socket_.get()), &message, MSG_NOSIGNAL) >= 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

}  // namespace vt::log
