#include "test_objects.h"

#include <gtest/gtest.h>

#include "standin/control.h"

namespace vt::standin::testing {
namespace {

// Every test starts as a new process would, whatever the one before left the framework in.
class NewProcessPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { reset_records(); }
};

// Runs during static initialisation, so the listener is in place before any test starts; gtest
// takes ownership of the appended listener.
const bool g_new_process_per_test = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new NewProcessPerTest);
  return true;
}();
// Changed by each HostObject's constructor and destructor, which can run on any framework thread,
// hence atomic.
std::atomic<int> g_live{0};
}  // namespace

int live_host_objects() {
  return g_live.load();
}

void count_host_object(int delta) {
  g_live.fetch_add(delta);
}

TestTask::TestTask(std::function<void()> body) : body_(std::move(body)) {
  // The task is looked up from the C pointer the framework passes in, and its body runs on
  // whatever thread the task was posted to.
  c()->execute = [](cef_task_t* self) { HostObject::self<TestTask>(self)->body_(); };
}

cef_task_t* TestTask::make(std::function<void()> body) {
  return (new TestTask(std::move(body)))->c();
}

int post(cef_thread_id_t thread, std::function<void()> body, int64_t delay_ms) {
  // Created with one reference, which goes to the framework.
  return cef_post_delayed_task(thread, TestTask::make(std::move(body)), delay_ms);
}

TestHandler::TestHandler(std::function<void()> on_context_initialized, Relaunch relaunch)
    : on_context_initialized_(std::move(on_context_initialized)), relaunch_(std::move(relaunch)) {
  c()->on_context_initialized = [](cef_browser_process_handler_t* self) {
    auto* h = HostObject::self<TestHandler>(self);
    if (h->on_context_initialized_) {
      h->on_context_initialized_();
    }
  };
  // The callback is installed only when relaunch is set; otherwise the member stays null, as it
  // would for a host that does not implement it.
  if (relaunch_) {
    c()->on_already_running_app_relaunch = [](cef_browser_process_handler_t* self,
                                              cef_command_line_t* command_line,
                                              const cef_string_t*) {
      const int handled = HostObject::self<TestHandler>(self)->relaunch_(command_line);
      // The command line is released after relaunch_ returns, so the Relaunch function only
      // borrows it.
      command_line->base.release(&command_line->base);
      return handled;
    };
  }
}

TestApp::TestApp(std::function<void()> on_context_initialized)
    : on_context_initialized_(std::move(on_context_initialized)) {
  c()->on_before_command_line_processing = [](cef_app_t* self, const cef_string_t* type,
                                              cef_command_line_t* command_line) {
    auto* app = HostObject::self<TestApp>(self);
    ++app->command_line_calls;
    cef_string_utf8_t utf8{};
    // A null type is converted as (nullptr, 0), which records an empty process type instead of
    // crashing.
    cef_string_utf16_to_utf8(type != nullptr ? type->str : nullptr,
                             type != nullptr ? type->length : 0, &utf8);
    app->process_type_seen.assign(utf8.str != nullptr ? utf8.str : "", utf8.length);
    cef_string_utf8_clear(&utf8);
    command_line->base.release(&command_line->base);
  };
  c()->on_register_custom_schemes = [](cef_app_t* self, cef_scheme_registrar_t*) {
    ++HostObject::self<TestApp>(self)->scheme_calls;
  };
  c()->get_browser_process_handler = [](cef_app_t* self) {
    auto* app = HostObject::self<TestApp>(self);
    ++app->handler_calls;
    // Each call builds a new handler from the app's current relaunch, so relaunch must be set
    // before the framework asks for the handler.
    return (new TestHandler(app->on_context_initialized_, app->relaunch))->c();
  };
}

cef_settings_t default_settings() {
  cef_settings_t settings{};
  settings.size = sizeof(settings);
  return settings;
}

std::u16string to_u16(std::string_view utf8) {
  cef_string_t s{};
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), &s);
  // A null buffer from an empty conversion becomes an empty u16string.
  std::u16string out(s.str != nullptr ? s.str : u"", s.length);
  cef_string_utf16_clear(&s);
  return out;
}

std::string text_of(const cef_string_t& s) {
  cef_string_utf8_t utf8{};
  cef_string_utf16_to_utf8(s.str, s.length, &utf8);
  std::string out(utf8.str != nullptr ? utf8.str : "", utf8.length);
  cef_string_utf8_clear(&utf8);
  return out;
}

std::string from_userfree(cef_string_userfree_t s) {
  if (s == nullptr) {
    // The "<null>" marker lets tests tell a NULL return apart from an empty string.
    return "<null>";
  }
  std::string out = text_of(*s);
  // The text is copied out first, because the string is freed before returning.
  cef_string_userfree_free(s);
  return out;
}

}  // namespace vt::standin::testing
