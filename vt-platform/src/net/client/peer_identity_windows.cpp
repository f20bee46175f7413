/*
 * Gathers what Windows reports about the daemon pipe behind a client handle and passes it, with
 * this process's user SID, to judge_pipe_server. The owner SID comes from the pipe's security
 * descriptor and is required. The server's session and its process user are filled only when their
 * queries succeed, so a missing one is left to the rule rather than failing the check. SIDs are
 * carried in their string form.
 */
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <fmt/format.h>
#include <sddl.h>

#include <string>
#include <utility>

#include "base/expected.h"
#include "base/windows_handles.h"
#include "net/client/peer_identity.h"
#include "net/client/pipe_server_rule.h"

namespace vt::platform {
namespace {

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
  const vt::UniqueHandle token(raw_token);
  // The first call only reports the needed size, so its expected failure is not checked; a size of
  // 0 means the query itself failed.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0)
    return vt::unexpected(last_os_error());
  storage.assign(size, '\0');
  if (!::GetTokenInformation(token.get(), TokenUser, storage.data(), size, &size))
    return vt::unexpected(last_os_error());
  // The pointer aims into storage, so it stays valid only while the caller keeps storage alive and
  // unchanged.
  return reinterpret_cast<TOKEN_USER*>(storage.data());
}

// What Windows says of the pipe behind our client handle and of its server.
vt::expected<PipeServerFacts, IoError> facts_of(HANDLE pipe) {
  PipeServerFacts facts;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                         nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS)
    return vt::unexpected(IoError::from_os({static_cast<int>(status), std::system_category()}));
  // owner points into descriptor, so it is turned into text before the descriptor is freed on the
  // next line.
  facts.owner_sid = owner != nullptr ? sid_text(owner) : std::string();
  ::LocalFree(descriptor);  // allocated by GetSecurityInfo

  ULONG session = 0;
  if (::GetNamedPipeServerSessionId(pipe, &session))
    facts.session_id = session;

  ULONG pid = 0;
  // Failing to learn the pid, open the process or read its token only leaves process_user_sid
  // empty.
  if (::GetNamedPipeServerProcessId(pipe, &pid)) {
    const vt::UniqueHandle server(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    std::string storage;
    if (server.is_valid()) {
      if (auto user = token_user(server.get(), storage))
        facts.process_user_sid = sid_text((*user)->User.Sid);
    }
  }
  return facts;
}

}  // namespace

std::optional<IoError> check_daemon_identity(void* pipe) {
  auto facts = facts_of(static_cast<HANDLE>(pipe));
  if (!facts)
    return facts.error();
  std::string own_storage;
  // Failing to read this process's own user also refuses the connection, with the OS error.
  auto own_user = token_user(::GetCurrentProcess(), own_storage);
  if (!own_user)
    return own_user.error();
  return judge_pipe_server(*facts, sid_text((*own_user)->User.Sid));
}

}  // namespace vt::platform
