// cef_image_t: bitmaps by scale factor, 4 bytes per pixel, rows top-down.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "include/capi/cef_image_capi.h"

#include "object.h"

namespace vt::standin {

struct Bitmap {
  int width = 0;
  int height = 0;
  cef_color_type_t color_type = CEF_COLOR_TYPE_RGBA_8888;
  cef_alpha_type_t alpha_type = CEF_ALPHA_TYPE_OPAQUE;
  std::vector<std::uint8_t> pixels;
};

class Image final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_image_t";

  Image();
  cef_image_t* c() { return &c_; }

  // The bitmap closest to scale 1 (nullopt when empty).
  std::optional<Bitmap> bitmap() const;

 private:
  struct Slots;
  ~Image() override = default;

  cef_image_t c_{};
  mutable std::mutex mutex_;
  std::map<float, Bitmap> bitmaps_;
};

}  // namespace vt::standin
