/*
 * Turns the bitmap linked into the executable into a framework image. window_icon_bitmap exposes
 * the raw bytes, and icon_bgra_pixels converts the fixed 128×128 24-bit rows into BGRA.
 * make_window_icon hands those pixels to the framework at scale 1.0.
 */
#include "window_icon.h"

extern const unsigned char window_icon_bmp[];
extern const std::size_t window_icon_bmp_size;

namespace vt::cef_host {

std::span<const std::uint8_t> window_icon_bitmap() noexcept {
  return {window_icon_bmp, window_icon_bmp_size};
}

std::vector<std::uint8_t> icon_bgra_pixels(std::span<const std::uint8_t> bitmap) {
  std::vector<std::uint8_t> pixels(ICON_BGRA_BYTES);
  const std::uint8_t* source = bitmap.data() + ICON_PIXEL_OFFSET;
  for (std::size_t row = 0; row < ICON_SIZE; ++row) {
    const std::uint8_t* from = source + row * ICON_SOURCE_ROW_BYTES;
    // Bitmap rows are stored bottom-up, so source row 0 fills the last destination row, at offset
    // 127 × 128 × 4 = 65024.
    std::uint8_t* to = pixels.data() + (ICON_SIZE - 1 - row) * ICON_SIZE * 4;
    for (std::size_t pixel = 0; pixel < ICON_SIZE; ++pixel) {
      to[0] = from[0];  // blue
      to[1] = from[1];  // green
      to[2] = from[2];  // red
      // Alpha is forced to 0xFF to match the CEF_ALPHA_TYPE_OPAQUE passed below.
      to[3] = 0xFF;
      from += 3;
      to += 4;
    }
  }
  return pixels;
}

CefRef<cef_image_t> make_window_icon() {
  const std::vector<std::uint8_t> pixels = icon_bgra_pixels(window_icon_bitmap());
  auto image = CefRef<cef_image_t>::adopt(cef_image_create());
  if (!image)
    return nullptr;
  // Any result other than 1 gives no icon, instead of an image without its bitmap.
  if (image->add_bitmap(image.get(), 1.0F, ICON_SIZE, ICON_SIZE, CEF_COLOR_TYPE_BGRA_8888,
                        CEF_ALPHA_TYPE_OPAQUE, pixels.data(), pixels.size()) != 1) {
    return nullptr;
  }
  return image;
}

}  // namespace vt::cef_host
