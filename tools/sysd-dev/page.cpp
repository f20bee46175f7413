/*
 * Serves the sign-in page that the InteractiveAuthAsync URL opens, on routes whose captured hex id
 * names a session. Each route first checks the request's header-token header against that session
 * and answers 403 on a mismatch. GET /signin/<id> then picks, in order: the approving page for
 * --approve, immediate completion for --approve-hint with a hint, the test's --page, or the
 * daemon's form. Completing issues a one-time token and sends the browser to the completion URL,
 * which TokenAuth redeems once. Optional hooks log each request once answered or as it arrives.
 */
#include "page.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "dev_daemon.h"

namespace vt::sysd_dev {
namespace {

// Escapes the five characters that matter in element text and in double- or single-quoted
// attributes, so `a"<b` becomes `a&quot;&lt;b`.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

constexpr const char* PAGE_STYLE =
    "*{box-sizing:border-box}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font:15px/1.4 system-ui,sans-serif;background:linear-gradient(#1f5fae,#17467f);color:#1b2430}"
    "main{background:#fff;border-radius:14px;padding:32px 28px;width:360px;"
    "box-shadow:0 12px 32px rgba(0,0,0,.25)}"
    "h1{margin:0 0 4px;font-size:22px}p{margin:0 0 20px;color:#5a6472}"
    "label{display:block;font-weight:600;margin-bottom:6px}"
    "input{width:100%;padding:10px 12px;border:1px solid #c3cad4;border-radius:8px;font:inherit}"
    "input:focus{outline:2px solid #1f5fae;border-color:#1f5fae}"
    "button{margin-top:18px;width:100%;padding:11px;border:0;border-radius:8px;"
    "background:#1f5fae;color:#fff;font:inherit;font-weight:600;cursor:pointer}"
    "button:hover{background:#17467f}";

// The sign-in form, its user name pre-filled from the login hint; `extra` goes at the end of
// the body.
std::string form(const std::string& session_id, const std::optional<std::string>& hint,
                 const std::string& extra = {}) {
  // The escaped hint becomes the input's value, so an absent hint leaves the field blank.
  // `required` stops the browser from posting an empty name, and the POST handler checks for one
  // as well.
  return std::string(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title>"
             "<style>") +
         PAGE_STYLE +
         "</style></head><body><main><h1>Sign in</h1><p>Development daemon</p>"
         "<form method=\"post\" action=\"/signin/" +
         html_escape(session_id) +
         "\"><label for=\"username\">User name</label>"
         "<input id=\"username\" name=\"username\" autocomplete=\"username\" required autofocus "
         "value=\"" +
         html_escape(hint.value_or("")) +
         "\"><button type=\"submit\">Sign in</button></form></main>" + extra + "</body></html>";
}

// The session of the request, when its header token matches; otherwise answers 403.
std::optional<DevDaemon::Session> authorise(DevDaemon& daemon, const httplib::Request& req,
                                            httplib::Response& res) {
  // The id is the route's first capture; without one the id is empty and matches no session, since
  // ids are never empty.
  const std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  auto session = daemon.authorised_session(id, req.get_header_value(HEADER_TOKEN_HEADER));
  if (!session) {
    res.status = 403;
    res.set_content("missing or wrong header token\n", "text/plain");
  }
  return session;
}

void complete(DevDaemon& daemon, const httplib::Request& req, httplib::Response& res,
              const std::string& user) {
  // Called only after authorise succeeded on a capturing route, so matches[1] exists. Each call
  // issues a fresh token, and the 302 sends the browser to the custom-scheme URL.
  const std::string id(req.matches[1]);
  res.set_redirect(COMPLETION_PREFIX + daemon.issue_one_time_token(id, user), 302);
}

// The same server under another origin (another host name for the loopback address).
std::string cross_origin(const DevDaemon& daemon) {
  std::string origin = daemon.page_origin();
  if (const auto at = origin.find("127.0.0.1"); at != std::string::npos) {
    origin.replace(at, 9, "localhost");
  }
  return origin;
}

// Scripts of the browser-test pages: a cross-origin script that needs the header token, and an
// action once the page has loaded.
std::string test_scripts(const DevDaemon& daemon, const std::string& id,
                         const std::string& on_load) {
  // on_load is inserted as raw JavaScript. The asset request must also carry the header token, or
  // it is answered with 403.
  return "<script src=\"" + cross_origin(daemon) + "/asset/" + id +
         ".js\"></script><script>addEventListener('load',()=>{" + on_load + "})</script>";
}

// Submits the form once it has been painted, as a person would: a page left earlier may never
// report its first paint, which the browser benchmark times.
std::string submit_once_painted() {
  // buffered:true also reports a paint that came before the observer was made, and disconnecting
  // submits only once. requestSubmit, unlike submit, runs validation as a button click would.
  return "new PerformanceObserver((list,observer)=>{"
         "if(list.getEntriesByName('first-paint').length){"
         "observer.disconnect();document.forms[0].requestSubmit()}"
         "}).observe({type:'paint',buffered:true})";
}

std::string completion_script(DevDaemon& daemon, const std::string& id, const std::string& user) {
  // The token is issued when the page is built, not when the script runs, so a page never run
  // leaves a token to age out. Tokens are hex, so the quoted string needs no escaping.
  return "location.href='" + std::string(COMPLETION_PREFIX) +
         daemon.issue_one_time_token(id, user) + "'";
}

std::string plain_page(const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>" +
         body + "</body></html>";
}

// An approving page that reaches the completion URL the way --approve-via says.
void approve(DevDaemon& daemon, const httplib::Request& req, httplib::Response& res) {
  // Both callers return earlier unless --approve is set, so the dereference always has a value.
  const std::string& user = *daemon.options().approve;
  const std::string id(req.matches[1]);
  // Each flow reaches the completion URL its own way: server redirect, script navigation, the
  // prefilled form submitted after paint, a popup whose page navigates, a clicked link, or an
  // immediate meta refresh.
  switch (daemon.options().approve_via) {
    case Options::Flow::redirect:
      complete(daemon, req, res, user);
      return;
    case Options::Flow::script:
      res.set_content(plain_page(test_scripts(daemon, id, completion_script(daemon, id, user))),
                      "text/html");
      return;
    case Options::Flow::form:
      res.set_content(form(id, user, test_scripts(daemon, id, submit_once_painted())), "text/html");
      return;
    case Options::Flow::popup:
      res.set_content(plain_page(test_scripts(daemon, id, "window.open('/popup/" + id + "')")),
                      "text/html");
      return;
    case Options::Flow::link:
      res.set_content(
          plain_page("<a id=\"done\" href=\"" + std::string(COMPLETION_PREFIX) +
                     daemon.issue_one_time_token(id, user) + "\">Continue</a>" +
                     test_scripts(daemon, id, "document.getElementById('done').click()")),
          "text/html");
      return;
    case Options::Flow::meta:
      res.set_content(
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title>"
          "<meta http-equiv=\"refresh\" content=\"0;url=" +
              std::string(COMPLETION_PREFIX) + daemon.issue_one_time_token(id, user) +
              "\"></head><body>" + test_scripts(daemon, id, "") + "</body></html>",
          "text/html");
      return;
  }
}

// --page: the test's own page for the session `id`.
std::string own_page(std::string text, const std::string& id) {
  // The search resumes after the inserted id, so "go {{SESSION}}/{{SESSION}}" with id "ab12"
  // becomes "go ab12/ab12", and an id containing the placeholder could not loop.
  constexpr std::string_view kSession = "{{SESSION}}";
  for (auto at = text.find(kSession); at != std::string::npos;
       at = text.find(kSession, at + id.size())) {
    text.replace(at, kSession.size(), id);
  }
  return text;
}

// --record: what the page saw of each request.
void record(const DevDaemon& daemon, const httplib::Request& req) {
  // One static mutex stops lines from httplib's worker threads from interleaving; the file is
  // opened in append mode for each request.
  static std::mutex mutex;
  const std::string token = req.get_header_value(HEADER_TOKEN_HEADER);
  // The token counts as "ok" when it matches any remembered session, not necessarily the one in
  // the path.
  const char* seen = token.empty() ? "missing" : daemon.known_header_token(token) ? "ok" : "wrong";
  std::lock_guard lock(mutex);
  std::ofstream out(daemon.options().record_path, std::ios::app);
  out << req.method << ' ' << req.path << " token=" << seen
      << " ua=" << req.get_header_value("User-Agent") << '\n';
}

// --record-arrivals: when each request arrived, before it is answered.
void record_arrival(const DevDaemon& daemon, const httplib::Request& req) {
  // The time is taken before the lock, so waiting on other writers does not shift the stamp.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::ofstream out(daemon.options().arrivals_path, std::ios::app);
  out << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << ' ' << req.method
      << ' ' << req.path << '\n';
}

}  // namespace

void register_page(httplib::Server& server, DevDaemon& daemon) {
  // daemon is captured by reference and must outlive the server.
  server.Get(R"(/signin/([0-9a-f]+))",
             [&daemon](const httplib::Request& req, httplib::Response& res) {
               auto session = authorise(daemon, req, res);
               if (!session)
                 return;
               if (daemon.options().approve) {
                 approve(daemon, req, res);
                 return;
               }
               // A session without a hint falls through; parse_options forbids --page here, so it
               // reaches the form.
               if (daemon.options().approve_hint && session->login_hint) {
                 complete(daemon, req, res, *session->login_hint);
                 return;
               }
               if (const auto& page = daemon.options().page) {
                 res.set_content(own_page(*page, std::string(req.matches[1])), "text/html");
                 return;
               }
               res.set_content(form(std::string(req.matches[1]), session->login_hint), "text/html");
             });
  // The browser-test pages' cross-origin script and popup.
  server.Get(R"(/asset/([0-9a-f]+)\.js)",
             [&daemon](const httplib::Request& req, httplib::Response& res) {
               // When authorise fails it has already written the 403.
               if (authorise(daemon, req, res))
                 res.set_content("window.vtAsset = 1;\n", "text/javascript");
             });
  server.Get(
      R"(/popup/([0-9a-f]+))", [&daemon](const httplib::Request& req, httplib::Response& res) {
        // Without --approve the handler returns without setting any content.
        if (!authorise(daemon, req, res) || !daemon.options().approve)
          return;
        const std::string id(req.matches[1]);
        res.set_content(plain_page(test_scripts(
                            daemon, id, completion_script(daemon, id, *daemon.options().approve))),
                        "text/html");
      });
  if (!daemon.options().record_path.empty()) {
    // The logger sees each request only after it has been answered.
    server.set_logger(
        [&daemon](const httplib::Request& req, const httplib::Response&) { record(daemon, req); });
  }
  if (!daemon.options().arrivals_path.empty()) {
    server.set_pre_routing_handler([&daemon](const httplib::Request& req, httplib::Response&) {
      record_arrival(daemon, req);
      // Unhandled lets routing continue, so recording never changes the answer.
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  server.Post(R"(/signin/([0-9a-f]+))",
              [&daemon](const httplib::Request& req, httplib::Response& res) {
                if (!authorise(daemon, req, res))
                  return;
                const std::string user = req.get_param_value("username");
                // A missing or empty username gets 400 instead of a token issued for an empty
                // user.
                if (user.empty()) {
                  res.status = 400;
                  res.set_content("a user name is needed\n", "text/plain");
                  return;
                }
                complete(daemon, req, res, user);
              });
}

}  // namespace vt::sysd_dev
