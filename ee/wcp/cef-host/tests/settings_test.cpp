#include "settings.h"

#include <gtest/gtest.h>

#include "cef_util/cef_string.h"
#include "startup/host_paths.h"
#include "test_root.h"

namespace vt::cef_host {
namespace {

TEST(Settings, SetExactlyTheProductFieldsAndLeaveTheRestZero) {
  const auto& root = testing::test_root();
  const auto folder = root.root / "var/cache/vantorine/wcp-cache/run-1-2-0123456789abcdef";
  const CefSettings settings = build_settings(folder);
  const cef_settings_t& s = *settings.get();

  EXPECT_EQ(s.size, 448u);
  EXPECT_EQ(s.no_sandbox, 1);
  EXPECT_EQ(to_utf8(&s.root_cache_path), folder.string());
  EXPECT_EQ(to_utf8(&s.log_file), (root.root / "var/log/vantorine/vt_cef_chromium.log").string());
  EXPECT_EQ(to_utf8(&s.user_agent),
            "vantorine Platform/WCP/CredProvider@0.60.1-4601abd5 "
            "(CEF 151.3.17+gf059e67+chromium-151.0.7922.138)");
  EXPECT_EQ(s.log_severity, LOGSEVERITY_WARNING);
  EXPECT_EQ(s.log_items, LOG_ITEMS_DEFAULT);
  EXPECT_EQ(s.multi_threaded_message_loop, 0);
  EXPECT_EQ(s.cache_path.length, 0u);
  EXPECT_EQ(s.browser_subprocess_path.length, 0u);
  EXPECT_EQ(s.user_agent_product.length, 0u);
  EXPECT_EQ(s.remote_debugging_port, 0);
  EXPECT_EQ(s.chrome_app_icon_id, 0);
  // Freed without the framework, which may not be called after a refused start or a shutdown.
  EXPECT_EQ(s.root_cache_path.dtor, nullptr);
  EXPECT_EQ(s.user_agent.dtor, nullptr);
  EXPECT_EQ(s.log_file.dtor, nullptr);
}

// The folders the host secures are the ones the browser and the reporter are told to use.
TEST(HostPaths, OwnedFoldersHoldTheFixedPaths) {
  EXPECT_EQ(cache_root().full(), cache_root_dir());
  EXPECT_EQ(log_folder().full() / LOG_FILE_NAMES[0], chromium_log_file());
  EXPECT_EQ(log_folder().full() / LOG_FILE_NAMES[1], error_report_file());
}

}  // namespace
}  // namespace vt::cef_host
