#include "page.h"

#include <httplib.h>

#include <string>

#include "dev_daemon.h"

namespace vt::sysd_dev {
namespace {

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

// The sign-in form, its user name pre-filled from the login hint.
std::string form(const std::string& session_id, const std::optional<std::string>& hint) {
  return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title>"
                     "<style>") +
         PAGE_STYLE +
         "</style></head><body><main><h1>Sign in</h1><p>Development daemon</p>"
         "<form method=\"post\" action=\"/signin/" +
         html_escape(session_id) +
         "\"><label for=\"username\">User name</label>"
         "<input id=\"username\" name=\"username\" autocomplete=\"username\" required autofocus "
         "value=\"" +
         html_escape(hint.value_or("")) +
         "\"><button type=\"submit\">Sign in</button></form></main></body></html>";
}

// The session of the request, when its header token matches; otherwise answers 403.
std::optional<DevDaemon::Session> authorise(DevDaemon& daemon, const httplib::Request& req,
                                            httplib::Response& res) {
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
  const std::string id(req.matches[1]);
  res.set_redirect(COMPLETION_PREFIX + daemon.issue_one_time_token(id, user), 302);
}

}  // namespace

void register_page(httplib::Server& server, DevDaemon& daemon) {
  server.Get(R"(/signin/([0-9a-f]+))",
             [&daemon](const httplib::Request& req, httplib::Response& res) {
               auto session = authorise(daemon, req, res);
               if (!session)
                 return;
               if (daemon.options().approve) {
                 complete(daemon, req, res, *daemon.options().approve);
                 return;
               }
               res.set_content(form(std::string(req.matches[1]), session->login_hint), "text/html");
             });
  server.Post(R"(/signin/([0-9a-f]+))",
              [&daemon](const httplib::Request& req, httplib::Response& res) {
                if (!authorise(daemon, req, res))
                  return;
                const std::string user = req.get_param_value("username");
                if (user.empty()) {
                  res.status = 400;
                  res.set_content("a user name is needed\n", "text/plain");
                  return;
                }
                complete(daemon, req, res, user);
              });
}

}  // namespace vt::sysd_dev
