#include "entry.h"

#include <cef/cef_app.h>
#include <cef/cef_command_line.h>
#include <cef/cef_version.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

#include "browser_state.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "host_paths.h"
#include "launch_values.h"
#include "log/install.h"
#include "log/log.h"
#include "os/process.h"
#include "reporting/reporting.h"
#include "settings.h"
#include "sign_in_app.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef";
constexpr std::string_view EVENT_SOURCE = "vantorine Credential Provider (CEF)";

void install_process_logger() {
  vt::log::LoggerConfig config;
  config.level = vt::log::LevelFilter::Trace;
  config.app_name.fallback = std::string(EVENT_SOURCE);
  vt::log::install_logger(vt::log::with_library_caps(std::move(config)));
}

// argv for the framework's main arguments; the strings stay owned by `arguments`.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The browser process after the launch values were accepted: cleanup, settings, framework
// start, message loop, shutdown.
void run_browser_process(cef_main_args_t& main_args, LaunchValues launch_values) {
  clear_browser_state(cache_root_dir());
  CefSettings settings = build_settings();
  CefRef<cef_app_t> app = create_app(std::move(launch_values));

  if (cef_initialize(&main_args, settings.get(), app.share(), nullptr) == 1) {
    cef_run_message_loop();
    cef_shutdown();
  } else {
    VT_ERROR(LOG_TARGET, "CefInitialize failed");
  }
  // The application object goes before the settings' strings, which outlive cef_shutdown.
  app.reset();
}

}  // namespace

void run_host() { run_host(vt::os::process_arguments()); }

void run_host(const std::vector<std::string>& arguments, RunOptions options) {
  vt::platform::ReportingOptions reporting_options;
  reporting_options.report_file = error_report_file();
  vt::platform::ReportingGuard reporting = vt::platform::init_error_reporting(reporting_options);

  if (options.install_logger) install_process_logger();

  cef_api_hash(CEF_API_VERSION, 0);

  std::vector<char*> argv = argv_of(arguments);
  cef_main_args_t main_args{};
  main_args.instance = reinterpret_cast<cef_module_handle_t>(vt::os::module_handle());
  main_args.argc = static_cast<int>(arguments.size());
  main_args.argv = argv.data();

  auto command_line = CefRef<cef_command_line_t>::adopt(cef_command_line_create());
  if (!command_line) {
    VT_ERROR(LOG_TARGET, "failed to parse command line");
    reporting.close();
    return;
  }
  // Joined without quoting: this object only has to recognise the "type" switch.
  const CefString joined(fmt::format("{}", fmt::join(arguments, " ")));
  command_line->init_from_string(command_line.get(), joined.get());
  const CefString type_switch("type");
  const bool is_sub_process = command_line->has_switch(command_line.get(), type_switch.get()) != 0;

  cef_execute_process(&main_args, nullptr, nullptr);

  if (!is_sub_process) {
    if (auto launch_values = read_launch_values(arguments)) {
      run_browser_process(main_args, std::move(*launch_values));
    }
  }

  command_line.reset();
  reporting.close();
}

}  // namespace vt::cef_host
