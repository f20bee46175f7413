// One HTTP GET of the fetch step as its clients see it: what is sent and what is kept of the
// answer.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::standin {

struct HttpGet {
  std::string origin;  // scheme://authority
  std::string target;  // path?query, at least "/"
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpAnswer {
  int status = 0;
  std::optional<std::string> location;
};

}  // namespace vt::standin
