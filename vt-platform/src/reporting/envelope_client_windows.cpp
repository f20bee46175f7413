/*
 * On Windows, posts envelopes with synchronous WinHTTP, opening a fresh session, connection and
 * request for each post; scoped handles close them on every return path. While the send and
 * receive run, the request handle is kept in active_ under a mutex, so stop() on another thread
 * can close it and cut the call. A status callback records the certificate check's flags, which
 * are added to the named WinHTTP error when a post fails. make_envelope_client warns that a CA
 * file has no effect here and builds this client.
 */
#include <windows.h>
#include <winhttp.h>

#include <array>
#include <mutex>
#include <utility>

#include "base/scoped_handle.h"
#include "base/utf8.h"
#include "log/log.h"
#include "reporting/envelope_client.h"

namespace vt::platform {
namespace {

constexpr std::string_view TARGET = "vt_platform::reporting";

// Traits for ScopedHandle: null is the empty handle, and a failed close reports GetLastError as a
// system error code.
struct InternetHandleTraits {
  using Value = HINTERNET;
  static Value invalid() noexcept { return nullptr; }
  static bool is_valid(Value handle) noexcept { return handle != nullptr; }
  static std::error_code close(Value handle) noexcept {
    return ::WinHttpCloseHandle(handle)
               ? std::error_code()
               : std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  }
};
using InternetHandle = vt::ScopedHandle<InternetHandleTraits>;

// Converts UTF-8 to UTF-16 and copies each 16-bit unit into a wchar_t, which is 16 bits on
// Windows, giving the wide strings WinHTTP takes.
std::wstring wide(std::string_view text) {
  const std::u16string utf16 = vt::utf8::to_utf16(text);
  return {utf16.begin(), utf16.end()};
}

std::string winhttp_error(DWORD error) {
  static constexpr std::array<std::pair<DWORD, std::string_view>, 10> NAMES{{
      {ERROR_WINHTTP_TIMEOUT, "timed out"},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, "host name not resolved"},
      {ERROR_WINHTTP_OPERATION_CANCELLED, "cancelled"},
      {ERROR_WINHTTP_CANNOT_CONNECT, "cannot connect"},
      {ERROR_WINHTTP_CONNECTION_ERROR, "connection reset"},
      {ERROR_WINHTTP_SECURE_FAILURE, "TLS failure"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "TLS handshake failed"},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "invalid server response"},
      {ERROR_WINHTTP_REDIRECT_FAILED, "redirect refused"},
      {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, "client certificate asked for"},
  }};
  // A known code gets its name followed by the number, e.g. "timed out (WinHTTP error N)"; any
  // other code gets only the number.
  for (const auto& [code, name] : NAMES) {
    if (code == error)
      return std::string(name) + " (WinHTTP error " + std::to_string(error) + ")";
  }
  return "WinHTTP error " + std::to_string(error);
}

// What the certificate check found wrong, from the secure-failure notification's flags.
std::string certificate_problems(DWORD flags) {
  static constexpr std::array<std::pair<DWORD, std::string_view>, 6> NAMES{{
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "not issued by a trusted authority"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "issued for another name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation not checkable"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid"},
  }};
  std::string text;
  // Matching names are joined with ", " in table order; flags with none of these bits give "",
  // which post reads as having no certificate detail.
  for (const auto& [flag, name] : NAMES) {
    if ((flags & flag) != 0)
      text += (text.empty() ? "" : ", ") + std::string(name);
  }
  return text;
}

// Synchronous WinHTTP: the server's certificate is checked against the system's store, as
// WinHTTP always does for a secure request unless told to ignore errors (never done here).
class WinHttpEnvelopeClient final : public EnvelopeClient {
 public:
  // The strings are converted once, here, so each post only passes ready-made wide strings; the
  // one millisecond timeout is used for every timeout that post sets.
  WinHttpEnvelopeClient(const Dsn& dsn, std::chrono::milliseconds timeout)
      : user_agent_(wide("vt-cef/" VT_PRODUCT_VERSION)),
        host_(wide(dsn.host)),
        port_(static_cast<INTERNET_PORT>(dsn.port)),
        path_(wide(dsn.envelope_path())),
        headers_(wide("Content-Type: " + std::string(ENVELOPE_CONTENT_TYPE) +
                      "\r\nX-Sentry-Auth: " + dsn.auth_header("vt-cef/" VT_PRODUCT_VERSION))),
        timeout_ms_(static_cast<int>(timeout.count())) {}

  vt::expected<int, std::string> post(std::string_view body) override {
    InternetHandle session(::WinHttpOpen(user_agent_.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // failure() reads GetLastError, so it has to be called right after the call that failed,
    // before anything else can overwrite it.
    if (!session)
      return failure();
    ::WinHttpSetTimeouts(session.get(), timeout_ms_, timeout_ms_, timeout_ms_, timeout_ms_);
    InternetHandle connection(::WinHttpConnect(session.get(), host_.c_str(), port_, 0));
    if (!connection)
      return failure();
    InternetHandle request(::WinHttpOpenRequest(connection.get(), L"POST", path_.c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                WINHTTP_FLAG_SECURE));
    if (!request)
      return failure();
    // Waiting for the answer's headers has a timeout of its own (90 s unless set).
    DWORD answer_timeout = static_cast<DWORD>(timeout_ms_);
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer_timeout,
                       sizeof answer_timeout);
    // Redirects are never followed, so the envelope and its auth header only go to the DSN's host;
    // a 3xx answer comes back as an ordinary status.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    // The client's own address is the request's context, handed back to on_status so that the
    // callback can write this client's certificate_flags_.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    ::WinHttpSetStatusCallback(request.get(), &WinHttpEnvelopeClient::on_status,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    // The flags are reset on each post so that flags left over from an earlier failure are not
    // reported against this one.
    certificate_flags_ = 0;
    {
      // stopped_ is checked under the same lock that publishes active_: a stop() before this point
      // refuses the post, and one after it closes this request.
      const std::lock_guard lock(mutex_);
      if (stopped_)
        return vt::unexpected(std::string("stopped"));
      active_ = request.get();
    }
    // A header length of -1 means headers_ is taken up to its terminating null; the whole body
    // goes as both the optional data and the total length, so nothing is written afterwards.
    const bool answered =
        ::WinHttpSendRequest(request.get(), headers_.c_str(), static_cast<DWORD>(-1L),
                             const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                             static_cast<DWORD>(body.size()), 0) &&
        ::WinHttpReceiveResponse(request.get(), nullptr);
    DWORD status = 0;
    DWORD size = sizeof status;
    const bool has_status =
        answered && ::WinHttpQueryHeaders(
                        request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    // The error is read immediately, before the locking and handle work below can change the
    // thread's last error.
    const DWORD error = ::GetLastError();
    {
      const std::lock_guard lock(mutex_);
      // When stop() has run, it has already closed the handle and cleared active_; take() then
      // releases ownership so the scoped handle does not close it a second time.
      if (active_ == nullptr)
        static_cast<void>(request.take());  // stop() closed it to cut the call
      active_ = nullptr;
    }
    // Any status, 4xx and 5xx included, is returned as a value; only the absence of a status is
    // reported as an error.
    if (has_status)
      return static_cast<int>(status);
    std::string why = winhttp_error(error);
    if (const std::string problems = certificate_problems(certificate_flags_); !problems.empty())
      why += " (certificate: " + problems + ")";
    return vt::unexpected(std::move(why));
  }

  // Closing the request handle is how WinHTTP cancels a synchronous call under way.
  void stop() override {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (active_ != nullptr)
      ::WinHttpCloseHandle(std::exchange(active_, nullptr));
  }

 private:
  static vt::unexpected<std::string> failure() {
    return vt::unexpected(winhttp_error(::GetLastError()));
  }

  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                                 DWORD length) {
    // Only the secure-failure notification with at least a DWORD of data and a non-zero context is
    // used; every other call is ignored.
    if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 ||
        information == nullptr || length < sizeof(DWORD))
      return;
    reinterpret_cast<WinHttpEnvelopeClient*>(context)->certificate_flags_ =
        *static_cast<const DWORD*>(information);
  }

  std::wstring user_agent_;
  std::wstring host_;
  INTERNET_PORT port_;
  std::wstring path_;
  std::wstring headers_;
  int timeout_ms_;
  DWORD certificate_flags_ = 0;  // only touched on the posting thread
  std::mutex mutex_;
  HINTERNET active_ = nullptr;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<EnvelopeClient> make_envelope_client(const Dsn& dsn, const std::string& ca_file,
                                                     std::chrono::milliseconds timeout) {
  // A non-empty ca_file is only warned about; the client is built the same way as without it.
  if (!ca_file.empty())
    VT_WARN(TARGET,
            "a certificate file for error reports is not used on Windows: "
            "the system's certificate store is trusted");
  return std::make_unique<WinHttpEnvelopeClient>(dsn, timeout);
}

}  // namespace vt::platform
