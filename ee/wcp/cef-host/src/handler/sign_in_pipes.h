// The credential provider's pipes, owned: from here on each has exactly one owner, and the
// result pipe is written only through its ResultSlot.
#pragma once

#include <optional>

#include "os/handle.h"

namespace vt::cef_host {

struct SignInPipes {
  vt::os::OwnedHandle result;
  vt::os::OwnedHandle control;  // empty without a control pipe
};

// Takes ownership of the inherited handle numbers; call once per process.
inline SignInPipes adopt_sign_in_pipes(vt::os::NativeHandle result,
                                       std::optional<vt::os::NativeHandle> control) {
  return {vt::os::OwnedHandle(result),
          control ? vt::os::OwnedHandle(*control) : vt::os::OwnedHandle()};
}

}  // namespace vt::cef_host
