// Domain to ASCII: the UTS #46 processing the URL Standard applies to special-scheme hosts,
// done through libidn2. See README.md for where libidn2 and the standard part ways.
#pragma once

#include <string>
#include <string_view>

namespace vt::platform::url_detail {

// Converts `domain` (valid UTF-8, already percent-decoded) to its ASCII form in `out`.
// Returns false when the domain is not a valid internationalised domain name.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace vt::platform::url_detail
