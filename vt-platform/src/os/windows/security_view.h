// A Windows object's owner and access list as the security verdict reads them.
#pragma once

#include <windows.h>

#include <system_error>

#include "base/expected.h"
#include "os/security_verdict.h"

namespace vt::os {

// `handle` needs READ_CONTROL.
vt::expected<SecurityView, std::error_code> security_view_of(HANDLE handle);

}  // namespace vt::os
