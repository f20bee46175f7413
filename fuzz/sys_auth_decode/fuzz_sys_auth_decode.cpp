// Response-message decoding: the strict pass and libprotobuf on arbitrary bytes. A decoded
// message must survive re-encoding and decoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "generated/sys_auth/codec.h"

namespace {

template <class M>
void round_trip(std::span<const std::uint8_t> bytes) {
  auto decoded = vt::platform::decode_message<M>(bytes);
  if (!decoded) {
    if (decoded.error().message().empty())
      std::abort();
    return;
  }
  const std::string again = vt::platform::encode_message(*decoded);
  auto second = vt::platform::decode_message<M>(
      {reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
  if (!second || vt::platform::encode_message(*second) != again)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  round_trip<sys_auth::TokenAuthResponse>(bytes);
  round_trip<sys_auth::InteractiveAuthAsyncResponse>(bytes);
  return 0;
}
