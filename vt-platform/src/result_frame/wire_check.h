// A reading of AuthResult bytes that explains why they are not a valid message. The generated
// lite parser only answers yes or no; this walk accepts and rejects exactly what it does
// (unknown fields and groups skipped, strings checked for UTF-8, 100 nested groups at most) and
// names the first fault, so a reader can report "frame decoding error: <why>".
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/expected.h"

namespace vt::platform::detail {

vt::expected<void, std::string> check_auth_result_wire(std::span<const std::byte> message);

}  // namespace vt::platform::detail
