#include "window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vt::cef_host {
namespace {

TEST(WindowIcon, CompiledInBitmapHasTheFixedGeometry) {
  const auto bitmap = window_icon_bitmap();
  ASSERT_EQ(bitmap.size(), 49206u);
  EXPECT_EQ(bitmap[0], 'B');
  EXPECT_EQ(bitmap[1], 'M');
  EXPECT_EQ(bitmap[18], 128);  // width, low byte
  EXPECT_EQ(bitmap[22], 128);  // height, low byte: positive, rows bottom-up
  EXPECT_EQ(bitmap[28], 24);   // bits per pixel
}

TEST(WindowIcon, RowsAreFlippedAndAlphaIsOpaque) {
  // A synthetic bitmap whose pixel bytes encode their own position: row r (bottom-up), pixel p.
  std::vector<std::uint8_t> bitmap(ICON_PIXEL_OFFSET + ICON_SOURCE_ROW_BYTES * ICON_SIZE);
  for (std::size_t row = 0; row < ICON_SIZE; ++row) {
    for (std::size_t pixel = 0; pixel < ICON_SIZE; ++pixel) {
      std::uint8_t* at = &bitmap[ICON_PIXEL_OFFSET + row * ICON_SOURCE_ROW_BYTES + pixel * 3];
      at[0] = static_cast<std::uint8_t>(row);         // blue
      at[1] = static_cast<std::uint8_t>(pixel);       // green
      at[2] = static_cast<std::uint8_t>(row ^ 0x55);  // red
    }
  }

  const std::vector<std::uint8_t> bgra = icon_bgra_pixels(bitmap);
  ASSERT_EQ(bgra.size(), ICON_BGRA_BYTES);
  // The first destination row is the last source row, and the other way round.
  EXPECT_EQ(bgra[0], 127);
  EXPECT_EQ(bgra[1], 0);
  EXPECT_EQ(bgra[2], 127 ^ 0x55);
  EXPECT_EQ(bgra[3], 0xFF);
  const std::size_t last_row = (ICON_SIZE - 1) * ICON_SIZE * 4;
  EXPECT_EQ(bgra[last_row + 0], 0);
  EXPECT_EQ(bgra[last_row + 4 * 127 + 1], 127);
  EXPECT_EQ(bgra[last_row + 4 * 127 + 3], 0xFF);
  for (std::size_t i = 3; i < bgra.size(); i += 4)
    ASSERT_EQ(bgra[i], 0xFF) << i;
}

}  // namespace
}  // namespace vt::cef_host
