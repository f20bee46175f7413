// A fault in the words of a policy.
#pragma once

#include <string>

#include "protobuf_wire/fault.h"
#include "protobuf_wire/policy.h"

namespace vt::protobuf_wire {

std::string describe(const Fault& fault, Policy policy);

}  // namespace vt::protobuf_wire
