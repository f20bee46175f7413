// The sign-in window's icon, from the bitmap compiled into the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "include/capi/cef_image_capi.h"

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

inline constexpr int ICON_SIZE = 128;
// Where the pixels start in the bitmap file; its header is not read, the geometry is fixed.
inline constexpr std::size_t ICON_PIXEL_OFFSET = 54;
inline constexpr std::size_t ICON_SOURCE_ROW_BYTES = ICON_SIZE * 3;
inline constexpr std::size_t ICON_BGRA_BYTES = ICON_SIZE * ICON_SIZE * 4;

// The bitmap file as compiled in (49,206 bytes).
std::span<const std::uint8_t> window_icon_bitmap() noexcept;

// The bitmap's bottom-up 24-bit rows as a top-down BGRA image with opaque alpha.
// `bitmap` must hold at least the header and the 128 rows.
std::vector<std::uint8_t> icon_bgra_pixels(std::span<const std::uint8_t> bitmap);

// The icon as a framework image, or none when the framework refuses it. UI thread.
CefRef<cef_image_t> make_window_icon();

}  // namespace vt::cef_host
