// Result frames from an untrusted pipe: the reader must never misbehave, the fault-naming walk
// must judge every message exactly like the generated parser, chunking must not change the
// result, and whatever decodes must encode back to a frame that decodes the same.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "result_frame/auth_result.pb.h"
#include "result_frame/frame_codec.h"
#include "result_frame/frame_reader.h"

namespace {

using vt::platform::AuthResult;
using vt::platform::FrameReader;
using vt::platform::Outcome;
using vt::platform::ResultPipeError;

void check(bool condition) {
  if (!condition)
    std::abort();
}

void silence(google::protobuf::LogLevel, const char*, int, const std::string&) {}

vt::expected<Outcome, ResultPipeError> read_in_chunks(std::span<const std::byte> input,
                                                      std::size_t chunk) {
  FrameReader reader;
  while (reader.wanted() > 0 && !input.empty()) {
    const auto fed = reader.feed(input.first(std::min(chunk, input.size())));
    if (!fed)
      break;
    check(*fed <= chunk);
    input = input.subspan(*fed);
  }
  return reader.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (google::protobuf::SetLogHandler(silence), true);
  (void)quiet;
  const std::span input(reinterpret_cast<const std::byte*>(data), size);

  // The input as a message.
  const auto decoded = vt::platform::decode_message(input);
  AuthResult parsed;
  const bool library_accepts = parsed.ParseFromArray(data, static_cast<int>(size));
  const bool decoding_failed =
      !decoded && decoded.error().kind() == ResultPipeError::Kind::decoding;
  check(library_accepts == !decoding_failed);
  if (decoded) {
    const auto frame = vt::platform::encode_frame(*decoded);
    const auto again =
        vt::platform::decode_message(std::span(frame).subspan(vt::platform::FRAME_PREFIX_SIZE));
    check(again && *again == *decoded);
  }

  // The input as a pipe's bytes: whole, and in small pieces.
  const auto whole = read_in_chunks(input, input.size() + 1);
  const std::size_t chunk = size > 0 ? (data[0] % 7) + 1 : 1;
  const auto pieces = read_in_chunks(input, chunk);
  check(whole.has_value() == pieces.has_value());
  if (whole) {
    check(*whole == *pieces);
  } else {
    check(whole.error() == pieces.error());
  }
  return 0;
}
