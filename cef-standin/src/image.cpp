/*
 * Implements the host's image structure over a map from scale factor to bitmap, guarded by the
 * object's mutex. The constructor fills the C function table with the Slots functions, and each
 * slot finds its Image through object_of before touching any state. add_bitmap checks the host's
 * pixels, copies them into a new Bitmap and stores it under its scale. The width and height
 * getters read through bitmap(), which picks the entry whose scale is nearest 1. cef_image_create
 * hands the host a new, empty image, and the host then holds its only reference.
 */
#include "image.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "api_rules.h"
#include "records.h"
#include "standin/export.h"

namespace vt::standin {

struct Image::Slots {
  static Image* self(cef_image_t* c) { return object_of<Image>(c); }

  static int CEF_CALLBACK is_empty(cef_image_t* c) {
    Image* image = self(c);
    std::lock_guard lock(image->mutex_);
    return image->bitmaps_.empty() ? 1 : 0;
  }
  static int CEF_CALLBACK is_same(cef_image_t* c, cef_image_t* that) {
    // Adopts the reference the host passed with `that`, so it is released when `other` goes out of
    // scope; a null `that` yields a null Ref and so answers 0.
    Ref<Image> other = adopt_from_host<Image>(that);
    return other.get() == self(c) ? 1 : 0;
  }
  static int CEF_CALLBACK add_bitmap(cef_image_t* c, float scale_factor, int pixel_width,
                                     int pixel_height, cef_color_type_t color_type,
                                     cef_alpha_type_t alpha_type, const void* pixel_data,
                                     size_t pixel_data_size) {
    Image* image = self(c);
    // The negated comparison also rejects NaN, since NaN > 0 is false; isfinite then rejects
    // infinity.
    if (!(scale_factor > 0.0F) || !std::isfinite(scale_factor) || pixel_width <= 0 ||
        pixel_height <= 0 || pixel_data == nullptr) {
      return 0;
    }
    const auto w = static_cast<std::size_t>(pixel_width);
    const auto h = static_cast<std::size_t>(pixel_height);
    // The division guard runs first so that w*h*4 cannot overflow before the comparison. For
    // example, a 2x3 bitmap must come with exactly 24 bytes, and any other size is refused.
    if (w > std::numeric_limits<std::size_t>::max() / 4 / h || w * h * 4 != pixel_data_size) {
      return 0;
    }
    if (color_type != CEF_COLOR_TYPE_RGBA_8888 && color_type != CEF_COLOR_TYPE_BGRA_8888) {
      return 0;
    }
    // The pixels are copied before the lock is taken, so the mutex is held only for the lookup and
    // insert.
    Bitmap bitmap{pixel_width, pixel_height, color_type, alpha_type,
                  std::vector<std::uint8_t>(pixel_data_size)};
    std::memcpy(bitmap.pixels.data(), pixel_data, pixel_data_size);
    std::lock_guard lock(image->mutex_);
    // One bitmap per scale factor, as a real image keeps it.
    if (image->bitmaps_.contains(scale_factor)) {
      return 0;
    }
    image->bitmaps_.emplace(scale_factor, std::move(bitmap));
    return 1;
  }
  static size_t CEF_CALLBACK get_width(cef_image_t* c) {
    // bitmap() returns a copy, pixels included, taken under the lock; an empty image answers 0.
    auto bitmap = self(c)->bitmap();
    return bitmap ? static_cast<size_t>(bitmap->width) : 0;
  }
  static size_t CEF_CALLBACK get_height(cef_image_t* c) {
    auto bitmap = self(c)->bitmap();
    return bitmap ? static_cast<size_t>(bitmap->height) : 0;
  }
  static int CEF_CALLBACK has_representation(cef_image_t* c, float scale_factor) {
    Image* image = self(c);
    std::lock_guard lock(image->mutex_);
    // The float key must match exactly: 2.0 finds only a bitmap that was added with exactly 2.0.
    return image->bitmaps_.contains(scale_factor) ? 1 : 0;
  }
};

Image::Image() : Object(kKind, &c_) {
  install_base(&c_.base, sizeof(c_));
  c_.is_empty = &Slots::is_empty;
  c_.is_same = &Slots::is_same;
  c_.add_bitmap = &Slots::add_bitmap;
  c_.get_width = &Slots::get_width;
  c_.get_height = &Slots::get_height;
  c_.has_representation = &Slots::has_representation;
}

std::optional<Bitmap> Image::bitmap() const {
  std::lock_guard lock(mutex_);
  if (bitmaps_.empty()) {
    return std::nullopt;
  }
  auto best = bitmaps_.begin();
  for (auto it = bitmaps_.begin(); it != bitmaps_.end(); ++it) {
    // Strict less-than keeps the earlier, smaller key on a tie: with bitmaps at 0.5 and 1.5, both
    // 0.5 away from 1, the 0.5 one wins.
    if (std::abs(it->first - 1.0F) < std::abs(best->first - 1.0F)) {
      best = it;
    }
  }
  return best->second;
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_image_t* cef_image_create(void) {
  vt::standin::note_call("cef_image_create");
  // Null is returned when the API rules refuse the call or when take_call_failure reports a
  // failure for this function.
  if (!vt::standin::may_call("cef_image_create", vt::standin::Allowed::before_initialize_too) ||
      vt::standin::take_call_failure("cef_image_create")) {
    return nullptr;
  }
  return vt::standin::to_host(vt::standin::make<vt::standin::Image>());
}
