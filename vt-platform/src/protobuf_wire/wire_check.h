// One pass over protocol-buffers wire bytes that says what is wrong with them, run before
// libprotobuf parses them: the lite parser only answers yes or no.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/expected.h"
#include "protobuf_wire/policy.h"
#include "protobuf_wire/rules.h"

namespace vt::protobuf_wire {

// Both policies skip unknown fields and groups, check every known string field for UTF-8 and
// every known message field against its rule. Nothing inside a group is known.
vt::expected<void, std::string> check_wire(std::span<const std::byte> bytes,
                                           const MessageRule& rule, Policy policy);

}  // namespace vt::protobuf_wire
