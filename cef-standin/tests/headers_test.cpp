/*
 * Checks that the C API headers build and keep the layout the tests rely on. A C translation
 * unit's check function must return 1, a table of structure sizes is compared with fixed byte
 * counts, and the version macros and a few enum values must match.
 */
#include <gtest/gtest.h>

#include "cef/cef_capi.h"

extern "C" int standin_c_header_check(void);

namespace {

TEST(Headers, UsableFromC) {
  EXPECT_EQ(standin_c_header_check(), 1);
}

TEST(Headers, StructureSizes) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t expected;
  };
  // The sums read as a 40-byte cef_base_ref_counted_t followed by N eight-byte slots, e.g.
  // cef_client_t is 40 + 19 * 8 = 192 bytes.
  const Case cases[] = {
      {"cef_base_ref_counted_t", sizeof(cef_base_ref_counted_t), 40},
      {"cef_settings_t", sizeof(cef_settings_t), 448},
      {"cef_app_t", sizeof(cef_app_t), 80},
      {"cef_browser_process_handler_t", sizeof(cef_browser_process_handler_t), 96},
      {"cef_task_t", sizeof(cef_task_t), 48},
      {"cef_client_t", sizeof(cef_client_t), 40 + 19 * 8},
      {"cef_life_span_handler_t", sizeof(cef_life_span_handler_t), 40 + 6 * 8},
      {"cef_request_handler_t", sizeof(cef_request_handler_t), 40 + 11 * 8},
      {"cef_resource_request_handler_t", sizeof(cef_resource_request_handler_t), 40 + 8 * 8},
      {"cef_window_delegate_t", sizeof(cef_window_delegate_t), 312},
      {"cef_browser_settings_t", sizeof(cef_browser_settings_t), 264},
  };
  for (const auto& c : cases) {
    // The streamed name tells which structure failed, since every case goes through this one line.
    EXPECT_EQ(c.size, c.expected) << c.name;
  }
  EXPECT_STREQ(CEF_VERSION, "151.3.17+gf059e67+chromium-151.0.7922.138");
  EXPECT_EQ(CEF_API_VERSION, 15101);
  EXPECT_EQ(TID_UI, 0);
  EXPECT_EQ(RV_CANCEL, 0);
  EXPECT_EQ(RV_CONTINUE, 1);
  EXPECT_EQ(LOGSEVERITY_VERBOSE, 1);
}

}  // namespace
