#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"

namespace vt::standin::testing {
namespace {

using Lifecycle = FrameworkTest;

// No destructor is set, so clearing the result frees nothing. The u16string must outlive every use
// of the returned cef_string_t.
cef_string_t borrowed(const std::u16string& text) {
  return cef_string_t{const_cast<char16_t*>(text.data()), text.size(), nullptr};
}

TEST_F(Lifecycle, SettingsAreRecordedAsUtf8) {
  auto* app = new TestApp({});
  const cef_main_args_t args{};
  cef_settings_t settings = default_settings();
  settings.no_sandbox = 1;
  // The framework holds the root while it runs (and makes it when missing): a folder of the
  // test's own.
  const auto root_dir = std::filesystem::temp_directory_path() / "vt-standin-lifecycle-root";
  // Removing the folder first means its later permissions and emptiness come from what the
  // framework made during this run.
  std::filesystem::remove_all(root_dir);
  const auto root = to_u16(root_dir.string());
  const auto agent = to_u16("vantorine Platform/WCP/CredProvider@0.60.1-4601abd5 (CEF x)");
  settings.root_cache_path = borrowed(root);
  settings.user_agent = borrowed(agent);
  settings.log_severity = LOGSEVERITY_VERBOSE;
  ASSERT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 1);

  // The recorded copy holds the strings as UTF-8, so they compare directly with std::string
  // values; 448 is the structure size that headers_test also checks.
  const auto recorded = recorded_settings();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->size, 448u);
  EXPECT_EQ(recorded->no_sandbox, 1);
  EXPECT_EQ(recorded->root_cache_path, root_dir.string());
  EXPECT_EQ(recorded->user_agent, "vantorine Platform/WCP/CredProvider@0.60.1-4601abd5 (CEF x)");
  EXPECT_EQ(recorded->log_severity, 1);
  EXPECT_EQ(recorded->log_file, "");
  EXPECT_TRUE(recorded->later_fields_zero);

  // The app saw the browser process's command line (and released it) and was asked once for
  // its handler.
  EXPECT_EQ(app->command_line_calls.load(), 1);
  // An empty process type is what the browser process itself sees.
  EXPECT_EQ(app->process_type_seen, "");
  EXPECT_EQ(app->scheme_calls.load(), 1);
  EXPECT_EQ(app->handler_calls.load(), 1);
  // Ours and the framework's.
  EXPECT_EQ(app->refs(), 2);
  app->release();
  cef_shutdown();
  // After our release, shutdown must also drop the framework's reference to the app.
  EXPECT_EQ(held_host_references().size(), 0u);
  // Made for the owner alone, as the framework makes it (Windows has no such mode), and left
  // empty.
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(root_dir).permissions(), std::filesystem::perms::owner_all);
#endif
  // The root is made during the run but nothing may stay in it after shutdown.
  EXPECT_TRUE(std::filesystem::is_empty(root_dir));
  std::filesystem::remove_all(root_dir);
}

// Each case breaks one size word: 440 instead of 448 for settings, 0, or an app eight bytes short.
// Initialize returns 0, drops the passed reference (refs back to 1), never asks for the handler,
// and records exactly one fault naming the size word.
TEST_F(Lifecycle, WrongSizeWordsAreRefusedAndTheAppIsReleased) {
  struct Case {
    const char* name;
    std::size_t settings_size;
    std::size_t app_size;
  };
  const Case cases[] = {
      {"settings too small", sizeof(cef_settings_t) - 8, sizeof(cef_app_t)},
      {"settings zero", 0, sizeof(cef_app_t)},
      {"app too small", sizeof(cef_settings_t), sizeof(cef_app_t) - 8},
  };
  for (const auto& c : cases) {
    // Clearing the records per case keeps the fault count at exactly one for each case.
    reset_records();
    auto* app = new TestApp({});
    app->c()->base.size = c.app_size;
    cef_settings_t settings = default_settings();
    settings.size = c.settings_size;
    const cef_main_args_t args{};
    EXPECT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 0) << c.name;
    EXPECT_EQ(app->refs(), 1) << c.name;
    EXPECT_EQ(app->handler_calls.load(), 0) << c.name;
    app->release();
    EXPECT_FALSE(is_initialized()) << c.name;
    ASSERT_EQ(faults().size(), 1u) << c.name;
    EXPECT_NE(faults().front().find("size word"), std::string::npos) << faults().front();
  }
  // This clears the last case's fault before TearDown checks that none remain.
  reset_records();
}

// The scripted refusal applies to one call only. Settings are still recorded and the exit code
// reports a profile in use. begin_process() then acts as a fresh process, so the second call
// succeeds and the exit code returns to 0.
TEST_F(Lifecycle, ScriptedInitializeFailureIsOneShot) {
  fail_next_initialize();
  auto* app = new TestApp({});
  const cef_main_args_t args{};
  const cef_settings_t settings = default_settings();
  EXPECT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 0);
  EXPECT_EQ(app->refs(), 1);
  EXPECT_FALSE(is_initialized());
  EXPECT_TRUE(recorded_settings().has_value());
  EXPECT_EQ(cef_get_exit_code(), CEF_RESULT_CODE_PROFILE_IN_USE);
  begin_process();
  EXPECT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 1);
  EXPECT_EQ(cef_get_exit_code(), 0);
  app->release();
  EXPECT_EQ(call_count("cef_initialize"), 2u);
}

// After a refusal only cef_get_exit_code is allowed. Every other call, including a second
// initialize, adds a fault in call order.
TEST_F(Lifecycle, AfterARefusedInitializeOnlyTheExitCodeMayBeAsked) {
  fail_next_initialize();
  const cef_main_args_t args{};
  const cef_settings_t settings = default_settings();
  EXPECT_EQ(cef_initialize(&args, &settings, nullptr, nullptr), 0);
  EXPECT_NE(cef_get_exit_code(), 0);
  EXPECT_TRUE(faults().empty());
  // A refused process gets no command line object back.
  EXPECT_EQ(cef_command_line_create(), nullptr);
  cef_string_utf16_clear(nullptr);
  EXPECT_EQ(cef_initialize(&args, &settings, nullptr, nullptr), 0);
  EXPECT_EQ(faults(), (std::vector<std::string>{
                          "cef_command_line_create called after a refused cef_initialize",
                          "cef_string_utf16_clear called after a refused cef_initialize",
                          "cef_initialize called after a refused one"}));
  reset_records();
}

// Each cycle quits through the first task, while one-hour delays (60 * 60 * 1000 = 3,600,000 ms)
// keep a UI and an IO task pending. Shutdown must drop them unrun and leave no references, objects
// or shutdown report behind.
TEST_F(Lifecycle, RepeatedCyclesReleaseEverythingEachTime) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    int initialized = 0;
    start([&] { ++initialized; });
    bool left_behind_ran = false;
    post(TID_UI, [] { cef_quit_message_loop(); });
    post(
        TID_UI, [&] { left_behind_ran = true; }, 60 * 60 * 1000);
    post(
        TID_IO, [] {}, 60 * 60 * 1000);
    cef_run_message_loop();
    cef_shutdown();
    EXPECT_EQ(initialized, 1) << cycle;
    EXPECT_FALSE(left_behind_ran) << cycle;
    EXPECT_TRUE(held_host_references().empty()) << cycle;
    EXPECT_EQ(live_host_objects(), 0) << cycle;
    EXPECT_TRUE(last_shutdown_report().empty()) << cycle;
  }
  // The count covers all three cycles because records are reset only once, in SetUp.
  EXPECT_EQ(call_count("cef_shutdown"), 3u);
}

TEST_F(Lifecycle, PostingToAThreadThatDoesNotRunReleasesTheTask) {
  start();
  // The baseline is taken after start so that only the posted tasks could change the count.
  const int app_and_handler = live_host_objects();
  // A post to a thread that does not run returns 0 and releases the task at once.
  EXPECT_EQ(post(TID_FILE_BACKGROUND, [] {}), 0);
  EXPECT_EQ(post(TID_RENDERER, [] {}), 0);
  EXPECT_EQ(live_host_objects(), app_and_handler);
}

// Before initialize, posting returns 0 without running or leaking the task, and cef_currently_on
// answers 0. Only the framework-dependent calls log faults; command line and string helpers stay
// allowed.
TEST_F(Lifecycle, FunctionsThatNeedTheFrameworkAreFaultsBeforeIt) {
  EXPECT_EQ(post(TID_UI, [] { ADD_FAILURE() << "ran without a framework"; }), 0);
  EXPECT_EQ(live_host_objects(), 0);
  EXPECT_EQ(cef_currently_on(TID_UI), 0);
  cef_quit_message_loop();
  // What a process does before it starts the framework is allowed.
  cef_command_line_t* line = cef_command_line_create();
  line->base.release(&line->base);
  cef_string_t text{};
  cef_string_utf8_to_utf16("x", 1, &text);
  cef_string_utf16_clear(&text);
  EXPECT_EQ(faults(),
            (std::vector<std::string>{"cef_post_delayed_task called before cef_initialize",
                                      "cef_currently_on called before cef_initialize",
                                      "cef_quit_message_loop called before cef_initialize"}));
  reset_records();
}

TEST_F(Lifecycle, ExecuteProcessTellsSubProcessesFromTheBrowserProcess) {
  struct Case {
    std::vector<std::string> argv;
    int result;
    std::string type;
  };
  // Without --type the result is -1 (browser process); with it the result is 0 and the type is
  // recorded. A "--" ends the switches, so a --type after it is ignored.
  const Case cases[] = {
      {{"vt_cef"}, -1, ""},
      {{"vt_cef", "--result-pipe", "12"}, -1, ""},
      {{"vt_cef", "--type=renderer", "--result-pipe", "12"}, 0, "renderer"},
      {{"vt_cef", "--type=gpu-process"}, 0, "gpu-process"},
      {{"vt_cef", "--", "--type=renderer"}, -1, ""},
  };
  for (const auto& c : cases) {
    reset_records();
    // Counts the call made without argv; the argv call adds one where main arguments carry argv.
    std::size_t expected_calls = 1;
#if !defined(_WIN32)
    // Through argv where main() hands it over, and (below) through the process command line
    // the stand-in reads itself, as on Windows, whose main arguments carry no argv.
    std::vector<char*> argv;
    for (const auto& a : c.argv) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    const cef_main_args_t with_argv{static_cast<int>(argv.size()), argv.data()};
    EXPECT_EQ(cef_execute_process(&with_argv, nullptr, nullptr), c.result);
    ++expected_calls;
#endif
    set_process_arguments(c.argv);
    const cef_main_args_t without_argv{};
    EXPECT_EQ(cef_execute_process(&without_argv, nullptr, nullptr), c.result);
    clear_process_arguments();
    const auto calls = execute_process_calls();
    ASSERT_EQ(calls.size(), expected_calls);
    EXPECT_EQ(calls[0].process_type, c.type);
    // Every case passes a null application.
    EXPECT_FALSE(calls[0].had_application);
  }
}

// A sub-process returns the exit code chosen by the test, 7 here, while a browser process still
// gets -1.
TEST_F(Lifecycle, SubProcessEndsWithTheExitCodeATestChose) {
  set_sub_process_exit_code(7);
  set_process_arguments({"vt_cef", "--type=utility"});
  const cef_main_args_t args{};
  EXPECT_EQ(cef_execute_process(&args, nullptr, nullptr), 7);
  set_process_arguments({"vt_cef"});
  EXPECT_EQ(cef_execute_process(&args, nullptr, nullptr), -1);
  clear_process_arguments();
}

TEST_F(Lifecycle, ExecuteProcessConsumesTheApplicationReference) {
  auto* app = new TestApp({});
  const cef_main_args_t args{};
  EXPECT_EQ(cef_execute_process(&args, app->pass(), nullptr), -1);
  // The passed reference is consumed even though the call reports a browser process.
  EXPECT_EQ(app->refs(), 1);
  EXPECT_TRUE(execute_process_calls().at(0).had_application);
  app->release();
}

TEST_F(Lifecycle, CallLogKeepsTheOrderOfLifecycleCalls) {
  reset_records();
  cef_api_hash(CEF_API_VERSION, 0);
  cef_command_line_t* line = cef_command_line_create();
  line->base.release(&line->base);
  const cef_main_args_t args{};
  cef_execute_process(&args, nullptr, nullptr);
  start();
  post(TID_UI, [] { cef_quit_message_loop(); });
  cef_run_message_loop();
  cef_shutdown();
  // Only calls made after reset_records appear, in the order they were made.
  EXPECT_EQ(call_log(),
            (std::vector<std::string>{
                "cef_api_hash", "cef_command_line_create", "cef_execute_process", "cef_initialize",
                "cef_run_message_loop", "cef_quit_message_loop", "cef_shutdown"}));
  EXPECT_EQ(api_hash_version(), CEF_API_VERSION);
  begin_process();
  // begin_process() allows new hash queries: variant 0 gives the platform hash and variant 2 the
  // commit hash.
  EXPECT_STREQ(cef_api_hash(CEF_API_VERSION, 0), CEF_API_HASH_PLATFORM);
  EXPECT_STREQ(cef_api_hash(CEF_API_VERSION, 2), CEF_COMMIT_HASH);
}

TEST_F(Lifecycle, MisuseIsReportedNotFatal) {
  cef_shutdown();
  cef_run_message_loop();
  start();
  auto* app = new TestApp({});
  const cef_main_args_t args{};
  const cef_settings_t settings = default_settings();
  EXPECT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 0);
  app->release();
  cef_shutdown();
  // The three faults are shutdown before initialize, run loop before initialize, and a second
  // initialize while running, which returns 0 and consumes the app reference.
  EXPECT_EQ(faults().size(), 3u);
  reset_records();
}

}  // namespace
}  // namespace vt::standin::testing
