#include <windows.h>
// after windows.h
#include <fmt/format.h>
#include <sddl.h>

#include <string>
#include <utility>

#include "base/expected.h"
#include "net/client/peer_identity.h"

namespace vt::platform {
namespace {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid())
      ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

IoError last_os_error() {
  return IoError::from_os({static_cast<int>(::GetLastError()), std::system_category()});
}

std::string sid_text(PSID sid) {
  LPSTR text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text))
    return "an unreadable SID";
  std::string out(text);
  ::LocalFree(text);  // allocated by ConvertSidToStringSidA
  return out;
}

// The TokenUser record of `process`, kept in `storage`.
vt::expected<TOKEN_USER*, IoError> token_user(HANDLE process, std::string& storage) {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token))
    return vt::unexpected(last_os_error());
  const ScopedHandle token(raw_token);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0)
    return vt::unexpected(last_os_error());
  storage.assign(size, '\0');
  if (!::GetTokenInformation(token.get(), TokenUser, storage.data(), size, &size))
    return vt::unexpected(last_os_error());
  return reinterpret_cast<TOKEN_USER*>(storage.data());
}

}  // namespace

std::optional<IoError> judge_server_sid(void* server_sid, void* own_sid) {
  if (::IsWellKnownSid(server_sid, WinLocalSystemSid) || ::EqualSid(server_sid, own_sid))
    return std::nullopt;
  return IoError::make(IoErrorKind::permission_denied,
                       fmt::format("daemon pipe server runs as {}, expected LocalSystem or {}",
                                   sid_text(server_sid), sid_text(own_sid)));
}

std::optional<IoError> check_daemon_identity(void* pipe) {
  ULONG pid = 0;
  if (!::GetNamedPipeServerProcessId(static_cast<HANDLE>(pipe), &pid))
    return last_os_error();
  const ScopedHandle server(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!server.valid())
    return last_os_error();
  std::string server_storage;
  auto server_user = token_user(server.get(), server_storage);
  if (!server_user)
    return server_user.error();
  std::string own_storage;
  auto own_user = token_user(::GetCurrentProcess(), own_storage);
  if (!own_user)
    return own_user.error();
  return judge_server_sid((*server_user)->User.Sid, (*own_user)->User.Sid);
}

}  // namespace vt::platform
