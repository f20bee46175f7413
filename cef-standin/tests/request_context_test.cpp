/*
 * Exercises the global request context's preferences and cef_value_t through the C API.
 * with_global_context drives one full initialize, run and shutdown cycle, and hands the global
 * context to a test body on the UI thread from the app's startup callback. Values built by
 * make_bool and make_int are passed straight into set_preference, which takes them over under the
 * CEF C API's reference convention. faults() and host_held_objects() then check that nothing was
 * misused or left held.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "include/capi/cef_request_context_capi.h"
#include "include/capi/cef_values_capi.h"

#include "fixture.h"
#include "test_browser_objects.h"

namespace vt::standin::testing {
namespace {

using GlobalContext = FrameworkTest;

cef_value_t* make_bool(bool value) {
  // The new value starts as VTYPE_NULL and is set here before it is handed on.
  cef_value_t* v = cef_value_create();
  v->set_bool(v, value ? 1 : 0);
  return v;
}

cef_value_t* make_int(int value) {
  cef_value_t* v = cef_value_create();
  v->set_int(v, value);
  return v;
}

// Runs `body` with the global context on the UI thread of a running framework.
void with_global_context(FrameworkTest& test, std::function<void(cef_request_context_t*)> body) {
  (void)test;
  begin_process();
  // The body runs in the app's startup callback, so the loop is already running on the UI thread;
  // the callback quits the loop once the body is done.
  auto* app = new TestApp([body] {
    cef_request_context_t* context = cef_request_context_get_global_context();
    ASSERT_NE(context, nullptr);
    body(context);
    // Releases the reference that cef_request_context_get_global_context returned.
    drop(context);
    cef_quit_message_loop();
  });
  const cef_main_args_t args{};
  const cef_settings_t settings = default_settings();
  ASSERT_EQ(cef_initialize(&args, &settings, app->pass(), nullptr), 1);
  app->release();
  cef_run_message_loop();
  // Shutting down inside the helper makes each call a complete cycle, which
  // ANewCycleStartsFromTheDefaults depends on.
  cef_shutdown();
}

TEST_F(GlobalContext, PreferencesRoundTripAsTheFrameworkKeepsThem) {
  with_global_context(*this, [](cef_request_context_t* context) {
    cef_preference_manager_t* prefs = &context->base;
    const Text printing("printing.enabled");
    EXPECT_EQ(context->is_global(context), 1);
    cef_request_context_t* again = cef_request_context_get_global_context();
    EXPECT_EQ(context->is_same(context, again), 1);  // hands `again` over
    EXPECT_EQ(prefs->has_preference(prefs, printing.get()), 1);
    EXPECT_EQ(prefs->can_set_preference(prefs, printing.get()), 1);

    const auto bool_of = [&](const Text& name) {
      cef_value_t* value = prefs->get_preference(prefs, name.get());
      EXPECT_EQ(value->get_type(value), VTYPE_BOOL);
      const int result = value->get_bool(value);
      drop(value);
      return result;
    };
    EXPECT_EQ(bool_of(printing), 1);
    cef_string_t error{};
    // Setting false and then reading 0 shows that the stored value replaced the default of 1.
    EXPECT_EQ(prefs->set_preference(prefs, printing.get(), make_bool(false), &error), 1);
    EXPECT_EQ(bool_of(printing), 0);
    // NULL puts the default back.
    EXPECT_EQ(prefs->set_preference(prefs, printing.get(), nullptr, &error), 1);
    EXPECT_EQ(bool_of(printing), 1);

    // printing.enabled holds a bool, so an int is refused and the reason is written into `error`.
    EXPECT_EQ(prefs->set_preference(prefs, printing.get(), make_int(0), &error), 0);
    EXPECT_EQ(text_of(error), "Trying to set a preference of the wrong type");
    const Text unknown("vantorine.no_such_preference");
    EXPECT_EQ(prefs->has_preference(prefs, unknown.get()), 0);
    EXPECT_EQ(prefs->get_preference(prefs, unknown.get()), nullptr);
    EXPECT_EQ(prefs->set_preference(prefs, unknown.get(), make_bool(true), &error), 0);
    EXPECT_EQ(text_of(error), "Trying to modify an unregistered preference");
    // The failed calls filled `error`, so it is freed here.
    cef_string_utf16_clear(&error);

    const Text devtools("devtools.availability");
    // A null error pointer is accepted when the call succeeds.
    EXPECT_EQ(prefs->set_preference(prefs, devtools.get(), make_int(2), nullptr), 1);
    cef_value_t* value = prefs->get_preference(prefs, devtools.get());
    EXPECT_EQ(value->get_int(value), 2);
    drop(value);
    const Text downloads("download_restrictions");
    EXPECT_EQ(prefs->set_preference(prefs, downloads.get(), make_int(3), nullptr), 1);
  });
  EXPECT_TRUE(faults().empty());
}

TEST_F(GlobalContext, PreferencesBelongToTheUiThread) {
  with_global_context(*this, [](cef_request_context_t* context) {
    // The preference call is made from a thread that is not the UI thread; it must fail and record
    // exactly one fault.
    std::thread elsewhere([context] {
      cef_preference_manager_t* prefs = &context->base;
      EXPECT_EQ(
          prefs->set_preference(prefs, Text("printing.enabled").get(), make_bool(false), nullptr),
          0);
    });
    elsewhere.join();
  });
  ASSERT_EQ(faults().size(), 1u);
  EXPECT_EQ(faults()[0], "set_preference called off the UI thread");
  // Clears the expected fault.
  reset_records();
}

TEST_F(GlobalContext, ANewCycleStartsFromTheDefaults) {
  with_global_context(*this, [](cef_request_context_t* context) {
    cef_preference_manager_t* prefs = &context->base;
    prefs->set_preference(prefs, Text("printing.enabled").get(), make_bool(false), nullptr);
  });
  with_global_context(*this, [](cef_request_context_t* context) {
    cef_preference_manager_t* prefs = &context->base;
    cef_value_t* value = prefs->get_preference(prefs, Text("printing.enabled").get());
    // The false set in the previous cycle is gone, and the default true is back.
    EXPECT_EQ(value->get_bool(value), 1);
    drop(value);
  });
}

TEST(Values, HoldWhatWasSetUntilReleased) {
  cef_value_t* value = cef_value_create();
  EXPECT_EQ(value->get_type(value), VTYPE_NULL);
  EXPECT_EQ(value->set_string(value, Text("vantorine").get()), 1);
  EXPECT_EQ(value->get_type(value), VTYPE_STRING);
  EXPECT_EQ(from_userfree(value->get_string(value)), "vantorine");
  // Reading the value as another type gives that type's zero instead of failing.
  EXPECT_EQ(value->get_int(value), 0);  // another type reads as its zero
  cef_value_t* copy = value->copy(value);
  // Passing `value` as an argument hands over a reference, so one is added before each call that
  // takes it.
  value->base.add_ref(&value->base);
  EXPECT_EQ(copy->is_equal(copy, value), 1);
  value->base.add_ref(&value->base);
  EXPECT_EQ(copy->is_same(copy, value), 0);
  drop(copy);
  drop(value);
  // Every reference taken above has been returned, so the host holds no objects.
  EXPECT_TRUE(host_held_objects().empty());
}

}  // namespace
}  // namespace vt::standin::testing
