/*
 * Connects to the daemon's named pipe. The resolved name must have the shape is_named_pipe_path
 * accepts. The pipe is opened with CreateFileW, and reopened every BUSY_RETRY_INTERVAL while all
 * instances are busy and the limits allow. check_daemon_identity vets the server before the handle
 * is given to an asio stream handle on the caller's executor. UniqueHandle closes the handle on
 * every early return.
 */
#include <windows.h>

#include <asio/this_coro.hpp>
#include <string>
#include <utility>

#include "base/windows_handles.h"
#include "net/client/peer_identity.h"
#include "net/client/pipe_client.h"
#include "net/client/pipe_path.h"

namespace vt::platform {
namespace {

std::error_code win_error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

std::wstring to_wide(const std::string& text) {
  if (text.empty())
    return {};
  // The first call only sizes the output; a non-positive n gives an empty string.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

// One open attempt. SECURITY_IDENTIFICATION lets the server learn who we are but not act as us.
vt::expected<vt::UniqueHandle, DWORD> open_pipe(const std::wstring& name) {
  // FILE_FLAG_OVERLAPPED is needed for asio's asynchronous reads and writes on the handle;
  // OPEN_EXISTING opens only a pipe a server has already created.
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return vt::unexpected(::GetLastError());
  return vt::UniqueHandle(h);
}

}  // namespace

asio::awaitable<vt::expected<PipeStream, IoError>> connect_pipe_client(const PlatformString& name,
                                                                       const CallLimits& limits) {
  const std::string path = name.resolve();
  if (!is_named_pipe_path(path)) {
    co_return vt::unexpected(IoError::make(IoErrorKind::unsupported, "not a named pipe path"));
  }
  const std::wstring wide = to_wide(path);

  auto opened = open_pipe(wide);
  // Every instance is busy: try again while the limits allow.
  while (!opened && opened.error() == ERROR_PIPE_BUSY) {
    if (!co_await wait_before_retry(limits))
      co_return vt::unexpected(IoError::from_os(win_error(ERROR_TIMEOUT)));
    opened = open_pipe(wide);
  }
  if (!opened)
    co_return vt::unexpected(IoError::from_os(win_error(opened.error())));

  vt::UniqueHandle pipe = std::move(*opened);
  if (auto refused = check_daemon_identity(pipe.get()))
    co_return vt::unexpected(*refused);

  PipeStream stream(co_await asio::this_coro::executor);
  std::error_code ec;
  // Once assigned, the stream owns the handle, so take() stops UniqueHandle from closing it too.
  stream.assign(pipe.get(), ec);
  if (ec)
    co_return vt::unexpected(IoError::from_os(ec));
  (void)pipe.take();
  co_return stream;
}

}  // namespace vt::platform
