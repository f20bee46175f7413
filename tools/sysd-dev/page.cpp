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

std::string form(const std::string& session_id, const std::optional<std::string>& hint) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
         "<body><form method=\"post\" action=\"/signin/" +
         html_escape(session_id) +
         "\"><label>User name <input name=\"username\" autofocus value=\"" +
         html_escape(hint.value_or("")) +
         "\"></label> <button type=\"submit\">Sign in</button></form></body></html>";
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
