/*
 * Answers the two sys_auth gRPC methods and keeps the sign-in state that the page reads. handle
 * picks the method by its path and lets scripted_failure replace the answer. Otherwise
 * InteractiveAuthAsync opens a session, whose id goes into the page URL and whose header token the
 * page later checks. TokenAuth redeems a one-time token that the page issued through
 * issue_one_time_token. Sessions and grants live in two Recent maps guarded by mutex_, because the
 * gRPC and HTTP servers call in from their own threads.
 */
#include "dev_daemon.h"

#include <fmt/format.h>

#include <chrono>
#include <random>
#include <span>

#include "generated/sys_auth/codec.h"

namespace vt::sysd_dev {
namespace {

using vt::platform::testing::Answer;

// Views the string's bytes as the unsigned bytes the codec decodes, without copying, so the view
// is good only while `s` lives.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Answer with_body(std::string body) {
  Answer answer;
  answer.body = std::move(body);
  return answer;
}

// A decode failure becomes a non-OK status with the codec's message and no body.
Answer invalid_argument(std::string text) {
  Answer answer;
  answer.status_code = 3;
  answer.status_message = std::move(text);
  return answer;
}

}  // namespace

// Takes eight draws from std::random_device, each written as zero-padded hex of at least eight
// digits, so a 32-bit result gives 64 lowercase hex characters. Ids cut this to 16, and being hex
// they match the page's [0-9a-f]+ routes.
std::string random_token() {
  std::random_device device;
  std::string out;
  for (int i = 0; i < 8; ++i)
    out += fmt::format("{:08x}", device());
  return out;
}

// At most one failure applies, in the order status, undecodable, invalid UTF-8, closed connection,
// never answer, and each carries the delay. A call that --only leaves out gets nullopt and the
// real answer; giving both --only values leaves every call out.
std::optional<Answer> DevDaemon::scripted_failure(bool interactive) const {
  if ((options_.only_interactive && !interactive) || (options_.only_token && interactive)) {
    return std::nullopt;
  }
  Answer answer;
  answer.delay = options_.delay;
  if (options_.status_code) {
    answer.status_code = *options_.status_code;
    answer.status_message = options_.status_message;
  } else if (options_.undecodable) {
    answer.body = std::string("\x0a\x05\x61", 3);  // a string field cut short
  } else if (options_.invalid_utf8) {
    answer.body = std::string("\x0a\x02\xc3\x28", 4);  // field 1 holding invalid UTF-8
  } else if (options_.close_mid_call) {
    answer.cut_connection = true;
  } else if (options_.never_answer) {
    answer.never_answer = true;
  } else {
    return std::nullopt;  // at most a delay: the normal answer, later (see handle)
  }
  return answer;
}

Answer DevDaemon::handle(const vt::platform::testing::ReceivedCall& call) {
  // Any other method gets a non-OK status here, before scripted failures, so --status never
  // applies to it.
  const bool interactive = call.method == "/sys_auth.SystemAuthInteractive/InteractiveAuthAsync";
  const bool token = call.method == "/sys_auth.SystemAuthToken/TokenAuth";
  if (!interactive && !token) {
    Answer answer;
    answer.status_code = 12;
    answer.status_message = "unknown method";
    return answer;
  }
  if (auto failure = scripted_failure(interactive))
    return *failure;
  Answer answer = interactive ? interactive_auth(call.body) : token_auth(call.body);
  // This repeats scripted_failure's selection, so with only --delay-ms set the normal answer is
  // delayed for selected methods alone.
  const bool selected =
      !(options_.only_interactive && !interactive) && !(options_.only_token && interactive);
  if (selected)
    answer.delay = options_.delay;
  return answer;
}

Answer DevDaemon::interactive_auth(const std::string& body) {
  auto request =
      vt::platform::decode_message<sys_auth::InteractiveAuthAsyncRequest>(bytes_of(body));
  if (!request)
    return invalid_argument(request.error().message());
  const std::string id = random_token().substr(0, 16);
  Session session{random_token(), std::nullopt};
  if (request->has_login_hint())
    session.login_hint = request->login_hint();
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url(fmt::format("{}/signin/{}", page_origin_, id));
  response.set_header_token(session.header_token);
  {
    std::lock_guard lock(mutex_);
    // Reusing an existing id replaces that session without a new place in the eviction order;
    // otherwise the oldest session beyond --remember is dropped.
    sessions_.insert(id, std::move(session));
  }
  return with_body(vt::platform::encode_message(response));
}

Answer DevDaemon::token_auth(const std::string& body) {
  auto request = vt::platform::decode_message<sys_auth::TokenAuthRequest>(bytes_of(body));
  if (!request)
    return invalid_argument(request.error().message());
  sys_auth::TokenAuthResponse response;
  std::optional<Grant> grant;
  {
    std::lock_guard lock(mutex_);
    // Each one-time token is good for one validation only.
    grant = one_time_tokens_.take(request->token());
  }
  // The token is consumed even under --reject. Without a grant the response still goes out with an
  // OK status, successful unset and no claims.
  if (grant && !options_.reject) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    response.set_successful(true);
    auto* claims = response.mutable_token();
    claims->set_preferred_username(grant->user);
    claims->set_iss("vt-sysd-dev");
    claims->set_sub(grant->user);
    claims->add_aud("vt_cef");
    claims->mutable_iat()->set_seconds(now);
    claims->mutable_nbf()->set_seconds(now);
    // The claims are valid for 300 seconds from now, counted in whole seconds of the system clock
    // since the Unix epoch.
    claims->mutable_exp()->set_seconds(now + 300);
    claims->set_jti(random_token().substr(0, 16));
    response.set_session_id(grant->session_id);
  }
  return with_body(vt::platform::encode_message(response));
}

std::optional<DevDaemon::Session> DevDaemon::authorised_session(
    const std::string& id, const std::string& header_token) const {
  // Returns a copy made under the lock. An empty header token never authorises.
  std::lock_guard lock(mutex_);
  const auto found = sessions_.entries().find(id);
  if (found == sessions_.entries().end() || header_token.empty() ||
      found->second.header_token != header_token) {
    return std::nullopt;
  }
  return found->second;
}

// This is a linear scan over up to --remember sessions; --record uses it to tell a live token from
// a wrong one.
bool DevDaemon::known_header_token(const std::string& header_token) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, session] : sessions_.entries()) {
    if (!header_token.empty() && session.header_token == header_token) {
      return true;
    }
  }
  return false;
}

std::string DevDaemon::issue_one_time_token(const std::string& session_id,
                                            const std::string& user) {
  // Drawn before locking, so the random source stays outside the critical section.
  std::string token = random_token();
  std::lock_guard lock(mutex_);
  one_time_tokens_.insert(token, Grant{session_id, user});
  return token;
}

}  // namespace vt::sysd_dev
