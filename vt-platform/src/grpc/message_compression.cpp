#include "grpc/message_compression.h"

#include <zlib.h>

#include <algorithm>

namespace vt::platform {
namespace {

// zlib's window bits: 15, the largest window, in the zlib wrapper; plus 16 for the gzip one.
constexpr int ZLIB_WINDOW_BITS = 15;
constexpr int GZIP_WINDOW_BITS = 15 + 16;

// The first piece of output room; it doubles while the message goes on, up to the limit.
constexpr std::size_t FIRST_OUTPUT_BYTES = 16 * 1024;

// Ends the inflate stream however the decoding ends.
class InflateStream {
 public:
  explicit InflateStream(int window_bits) { ok_ = inflateInit2(&stream_, window_bits) == Z_OK; }
  ~InflateStream() {
    if (ok_)
      inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  bool ok() const { return ok_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

vt::expected<std::string, DecompressError> decompress_message(std::string_view encoding,
                                                              std::string_view body,
                                                              std::size_t limit) {
  int window_bits = 0;
  if (encoding == "gzip") {
    window_bits = GZIP_WINDOW_BITS;
  } else if (encoding == "deflate") {
    window_bits = ZLIB_WINDOW_BITS;
  } else {
    return vt::unexpected(DecompressError::not_offered);
  }

  InflateStream inflater(window_bits);
  if (!inflater.ok())
    return vt::unexpected(DecompressError::undecodable);
  z_stream& z = inflater.get();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());

  // Room for one byte past the limit, never more: making that byte is how a longer message shows.
  std::string out;
  int rc = Z_OK;
  while (rc != Z_STREAM_END && out.size() <= limit) {
    const std::size_t made = out.size();
    out.resize(std::min(limit + 1, std::max(2 * made, FIRST_OUTPUT_BYTES)));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + made);
    z.avail_out = static_cast<uInt>(out.size() - made);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    // Neither progress nor the end: a broken stream, or input that ends inside it (Z_BUF_ERROR).
    if (rc != Z_OK && rc != Z_STREAM_END)
      return vt::unexpected(DecompressError::undecodable);
  }
  if (out.size() > limit)
    return vt::unexpected(DecompressError::too_large);
  // A message is one whole stream and nothing after it.
  if (z.avail_in != 0)
    return vt::unexpected(DecompressError::undecodable);
  return out;
}

}  // namespace vt::platform
