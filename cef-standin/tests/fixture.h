// A framework cycle for tests: initialize with a TestApp on this thread; TearDown shuts down
// (if still running) and checks that nothing is left on either side.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_browser_capi.h"
#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/capi/cef_image_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_capi.h"
#include "include/capi/cef_request_handler_capi.h"
#include "include/capi/cef_resource_request_handler_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "standin/control.h"
#include "test_objects.h"

namespace vt::standin::testing {

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_records();
    cef_api_hash(CEF_API_VERSION, 0);
  }

  // Starts the framework (again, after a shutdown, as a new process would); the
  // `on_context_initialized` runs on the first loop turn.
  void start(std::function<void()> on_context_initialized = {}) {
    begin_process();
    auto* app = new TestApp(std::move(on_context_initialized));
    const cef_main_args_t args{};
    const cef_settings_t settings = default_settings();
    ASSERT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 1);
    app->release();
  }

  void TearDown() override {
    if (is_initialized()) {
      cef_shutdown();
    }
    EXPECT_TRUE(held_host_references().empty());
    EXPECT_EQ(live_host_objects(), 0);
    EXPECT_TRUE(host_held_objects().empty());
    EXPECT_TRUE(faults().empty()) << (faults().empty() ? "" : faults().front());
  }
};

}  // namespace vt::standin::testing
