#include <csignal>

#include "entry.h"

int main() {
#if !defined(_WIN32)
  // A credential provider that stops reading must turn into a write error, not kill the host.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return vt::cef_host::run_host();
}
