// A process for the process-singleton tests: the framework on one cache root.
//   singleton_probe <where> hold <answer> [switches...]
//       initialises and writes "initialized <result> <exit code>"; when that was 1, runs the
//       message loop until standard input ends, writing "relaunch <probe-mark> <directory>"
//       for each relaunch its handler hears, then shuts down. <answer>: handled (1),
//       declined (0) or none (the handler leaves on_already_running_app_relaunch out).
//   singleton_probe <where> once [switches...]
//       initialises, writes the same line, and shuts down at once when that was 1.
// <where>: root:<path> (root_cache_path), cache:<path> (cache_path only) or none.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_browser_process_handler_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

namespace {

// The probe's objects live as long as the process: counting their references is moot.
void CEF_CALLBACK add_ref(cef_base_ref_counted_t*) {}
int CEF_CALLBACK release(cef_base_ref_counted_t*) {
  return 0;
}
int CEF_CALLBACK has_one_ref(cef_base_ref_counted_t*) {
  return 1;
}

template <class C>
C counted() {
  C object{};
  auto* base = reinterpret_cast<cef_base_ref_counted_t*>(&object);
  base->size = sizeof(C);
  base->add_ref = &add_ref;
  base->release = &release;
  base->has_one_ref = &has_one_ref;
  base->has_at_least_one_ref = &has_one_ref;
  return object;
}

std::string utf8_of(const cef_string_t* text) {
  if (text == nullptr || text->length == 0) {
    return "";
  }
  cef_string_utf8_t out{};
  cef_string_utf16_to_utf8(text->str, text->length, &out);
  std::string result(out.str, out.length);
  cef_string_utf8_clear(&out);
  return result;
}

std::u16string utf16_of(std::string_view text) {
  cef_string_t converted{};
  cef_string_utf8_to_utf16(text.data(), text.size(), &converted);
  std::u16string out(converted.str != nullptr ? converted.str : u"", converted.length);
  cef_string_utf16_clear(&converted);
  return out;
}

// Borrowed: after a refused cef_initialize not even a string may be freed through the framework.
cef_string_t borrowed(std::u16string& text) {
  return cef_string_t{text.data(), text.size(), nullptr};
}

void say(const std::string& line) {
  std::cout << line << std::endl;
}

int g_answer = 1;

int CEF_CALLBACK on_relaunch(cef_browser_process_handler_t*, cef_command_line_t* command_line,
                             const cef_string_t* current_directory) {
  std::u16string name_text = utf16_of("probe-mark");
  const cef_string_t name = borrowed(name_text);
  cef_string_userfree_t mark = command_line->get_switch_value(command_line, &name);
  say("relaunch " + utf8_of(mark) + " " + utf8_of(current_directory));
  if (mark != nullptr) {
    cef_string_userfree_utf16_free(mark);
  }
  command_line->base.release(&command_line->base);
  return g_answer;
}

cef_browser_process_handler_t g_handler = counted<cef_browser_process_handler_t>();

cef_browser_process_handler_t* CEF_CALLBACK get_handler(cef_app_t*) {
  return &g_handler;
}

void CEF_CALLBACK quit(cef_task_t*) {
  cef_quit_message_loop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  const std::string_view where = argv[1];
  const std::string_view mode = argv[2];
  const std::string_view answer = mode == "hold" && argc > 3 ? argv[3] : "handled";
  g_answer = answer == "handled" ? 1 : 0;
  if (answer != "none") {
    g_handler.on_already_running_app_relaunch = &on_relaunch;
  }
  cef_app_t app = counted<cef_app_t>();
  app.get_browser_process_handler = &get_handler;

  cef_api_hash(CEF_API_VERSION, 0);
  cef_settings_t settings{};
  settings.size = sizeof(settings);
  std::u16string folder = utf16_of(where.substr(where.find(':') + 1));
  if (where.starts_with("root:")) {
    settings.root_cache_path = borrowed(folder);
  } else if (where.starts_with("cache:")) {
    settings.cache_path = borrowed(folder);
  }
#if defined(_WIN32)
  const cef_main_args_t args{::GetModuleHandleW(nullptr)};
#else
  const cef_main_args_t args{argc, argv};
#endif
  const int initialized = cef_initialize(&args, &settings, &app, nullptr);
  say("initialized " + std::to_string(initialized) + " " + std::to_string(cef_get_exit_code()));
  if (initialized != 1) {
    return 0;
  }
  if (mode == "hold") {
    std::thread watch_input([] {
      for (std::string line; std::getline(std::cin, line);) {
      }
      static cef_task_t task = [] {
        auto t = counted<cef_task_t>();
        t.execute = &quit;
        return t;
      }();
      cef_post_task(TID_UI, &task);
    });
    cef_run_message_loop();
    watch_input.join();
  }
  cef_shutdown();
  return 0;
}
