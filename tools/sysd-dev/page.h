// The development sign-in page: refuses requests without the session's header token, offers a
// minimal form (or approves at once with --approve, or serves a test's own page with --page) and
// redirects to the completion URL.
#pragma once

namespace httplib {
class Server;
}

namespace vt::sysd_dev {

class DevDaemon;

void register_page(httplib::Server& server, DevDaemon& daemon);

}  // namespace vt::sysd_dev
