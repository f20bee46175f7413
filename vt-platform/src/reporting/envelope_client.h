// One HTTPS POST of an envelope to the reporting service, the server's certificate verified.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "reporting/envelope.h"

namespace vt::platform {

// One POST at a time; stop() from another thread cuts the one under way and refuses the next.
class EnvelopeClient {
 public:
  virtual ~EnvelopeClient() = default;
  // The HTTP status, or why there was none.
  virtual vt::expected<int, std::string> post(std::string_view body) = 0;
  virtual void stop() = 0;
};

// `ca_file`: the certificates to trust instead of the system's (tests; POSIX only, Windows
// always trusts the system's store). `timeout` bounds connecting, sending and receiving each.
std::unique_ptr<EnvelopeClient> make_envelope_client(const Dsn& dsn, const std::string& ca_file,
                                                     std::chrono::milliseconds timeout);

}  // namespace vt::platform
