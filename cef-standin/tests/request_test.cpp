#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/control.h"
#include "test_browser_objects.h"

namespace vt::standin::testing {
namespace {

// Copies the request's header multimap into pairs in the map's index order, so EXPECT_EQ compares
// both order and spelling. The map is allocated here and freed before returning.
std::vector<std::pair<std::string, std::string>> headers_of(cef_request_t* r) {
  std::vector<std::pair<std::string, std::string>> out;
  cef_string_multimap_t map = cef_string_multimap_alloc();
  r->get_header_map(r, map);
  for (size_t i = 0; i < cef_string_multimap_size(map); ++i) {
    cef_string_t name{};
    cef_string_t value{};
    cef_string_multimap_key(map, i, &name);
    cef_string_multimap_value(map, i, &value);
    out.emplace_back(text_of(name), text_of(value));
    // Both strings are cleared on every pass so that whatever the key and value lookups wrote into
    // them is released before the next index reuses them.
    cef_string_utf16_clear(&name);
    cef_string_utf16_clear(&value);
  }
  cef_string_multimap_free(map);
  return out;
}

TEST(Request, HeadersByNameCaseInsensitiveWithOverwriteRules) {
  cef_request_t* r = cef_request_create();
  r->set_url(r, Text("https://example/").get());
  EXPECT_EQ(url_of(r), "https://example/");
  r->set_header_by_name(r, Text("Accept").get(), Text("a").get(), 0);
  r->set_header_by_name(r, Text("accept").get(), Text("b").get(), 0);  // kept: no overwrite
  // The lookup with "ACCEPT" still finds the header set as "Accept", and the value stays "a"
  // because the second set passed overwrite 0.
  EXPECT_EQ(from_userfree(r->get_header_by_name(r, Text("ACCEPT").get())), "a");
  r->set_header_by_name(r, Text("X-Token").get(), Text("1").get(), 1);
  // With overwrite 1 the value is replaced, not added: the expected list has one X-Token entry,
  // whose name keeps its first spelling and whose value becomes "2".
  r->set_header_by_name(r, Text("x-token").get(), Text("2").get(), 1);
  EXPECT_EQ(headers_of(r),
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "a"}, {"X-Token", "2"}}));
  // An absent header comes back as NULL, which from_userfree turns into "<null>", so it is not
  // confused with an empty value.
  EXPECT_EQ(from_userfree(r->get_header_by_name(r, Text("Missing").get())), "<null>");
  // A new request defaults to method GET, is writable, and has identifier 0.
  EXPECT_EQ(from_userfree(r->get_method(r)), "GET");
  EXPECT_EQ(r->is_read_only(r), 0);
  EXPECT_EQ(r->get_identifier(r), 0u);
  drop(r);
  EXPECT_TRUE(host_held_objects().empty());
}

TEST(Image, AddBitmapChecksItsArguments) {
  // A 2x2 BGRA bitmap needs 2 * 2 * 4 = 16 bytes, so 16 is the only size the cases expect to be
  // accepted.
  const std::vector<std::uint8_t> pixels(2 * 2 * 4, 0xFF);
  struct Case {
    const char* name;
    float scale;
    int width, height;
    const void* data;
    size_t size;
    int expected;
  };
  // "huge" gives a size of 0x7FFFFFFF * 0x7FFFFFFF * 4, which no 32-bit product can hold, against
  // a 16-byte buffer, and expects rejection.
  const Case cases[] = {
      {"valid", 1.0F, 2, 2, pixels.data(), 16, 1},
      {"wrong size", 1.0F, 2, 2, pixels.data(), 15, 0},
      {"zero width", 1.0F, 0, 2, pixels.data(), 0, 0},
      {"negative height", 1.0F, 2, -2, pixels.data(), 16, 0},
      {"no data", 1.0F, 2, 2, nullptr, 16, 0},
      {"zero scale", 0.0F, 2, 2, pixels.data(), 16, 0},
      {"huge", 1.0F, 0x7FFFFFFF, 0x7FFFFFFF, pixels.data(), 16, 0},
  };
  for (const auto& c : cases) {
    cef_image_t* image = cef_image_create();
    EXPECT_EQ(image->add_bitmap(image, c.scale, c.width, c.height, CEF_COLOR_TYPE_BGRA_8888,
                                CEF_ALPHA_TYPE_OPAQUE, c.data, c.size),
              c.expected)
        << c.name;
    // A rejected add must leave the image empty, and an accepted one must fill it, so is_empty is
    // the inverse of the expected result.
    EXPECT_EQ(image->is_empty(image), c.expected == 1 ? 0 : 1) << c.name;
    drop(image);
  }
  cef_image_t* image = cef_image_create();
  EXPECT_EQ(image->add_bitmap(image, 1.0F, 2, 2, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_OPAQUE,
                              pixels.data(), 16),
            1);
  EXPECT_EQ(image->add_bitmap(image, 1.0F, 2, 2, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_OPAQUE,
                              pixels.data(), 16),
            0);  // one bitmap per scale
  // The refused second add leaves the first bitmap's width of 2 in place.
  EXPECT_EQ(image->get_width(image), 2u);
  drop(image);
}

}  // namespace
}  // namespace vt::standin::testing
