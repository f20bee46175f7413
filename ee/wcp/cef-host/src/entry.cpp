#include "entry.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "app.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "config/config.h"
#include "handler/framework_gate.h"
#include "handler/result_slot.h"
#include "handler/sign_in_pipes.h"
#include "handler/termination_signals.h"
#include "log/install.h"
#include "log/log.h"
#include "os/command_line.h"
#include "os/error_text.h"
#include "os/paths.h"
#include "os/process.h"
#include "reporting/reporting.h"
#include "settings.h"
#include "startup/browser_state.h"
#include "startup/host_paths.h"
#include "startup/launch_handles.h"
#include "startup/launch_values.h"
#include "startup/log_rotation.h"
#include "startup/owned_folders.h"
#include "startup/sign_in_folder.h"
#include "sysd/sysd.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef";

// Linux packages rotate the browser's log with logrotate; Windows has nothing of the kind.
#if defined(_WIN32)
constexpr bool ROTATE_BROWSER_LOG = true;
#else
constexpr bool ROTATE_BROWSER_LOG = false;
#endif
constexpr std::string_view HOST_USAGE =
    "usage: vt_cef --result-pipe HANDLE [--cancel-pipe HANDLE] [--login-hint TEXT]\n"
    "       vt_cef --help | --version\n"
    "\n"
    "The web sign-in host, started by the credential provider with an inherited result pipe\n"
    "(one outcome frame is written to it) and an optional control pipe (a byte or its end\n"
    "cancels).\n";

// What this process reports and where. Tests (a private VT_ROOT) may point reports at a
// receiver of their own and its certificate; a production run never reads those variables.
vt::platform::ReportingOptions reporting_options(const std::vector<std::string>& arguments) {
  vt::platform::ReportingOptions options;
  options.report_file = error_report_file();
  options.report_dir = report_folder().full();
  constexpr std::string_view TYPE_SWITCH = "--type=";
  for (const std::string& argument : arguments) {
    if (argument.starts_with(TYPE_SWITCH))
      options.process_type = argument.substr(TYPE_SWITCH.size());
  }
  const char* root = std::getenv("VT_ROOT");
  if (root != nullptr && *root != '\0') {
    if (const char* endpoint = std::getenv("VT_REPORTING_ENDPOINT"))
      options.endpoint = endpoint;
    if (const char* ca_file = std::getenv("VT_REPORTING_CA_FILE"))
      options.ca_file = ca_file;
  }
  return options;
}

void install_process_logger() {
  vt::log::LoggerConfig config;
  config.level = vt::log::LevelFilter::Trace;
  config.app_name.fallback = std::string(EVENT_SOURCE);
  vt::log::install_logger(vt::log::with_library_caps(std::move(config)));
}

// The framework's main arguments as each platform defines them: the module handle on Windows,
// argc/argv elsewhere. `argv` outlives the framework's use of them.
cef_main_args_t main_args_for(std::vector<char*>& argv) {
  cef_main_args_t main_args{};
#if defined(_WIN32)
  (void)argv;
  main_args.instance = reinterpret_cast<HINSTANCE>(vt::os::module_handle());
#else
  main_args.argc = static_cast<int>(argv.size()) - 1;
  main_args.argv = argv.data();
#endif
  return main_args;
}

// argv for the framework; the strings stay owned by `arguments`.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Whether the framework's "type" switch marks this process as one of its sub-processes, read
// through the framework's own command-line object, which serves for nothing else and is let go
// before anything else of the framework runs. Each platform offers one way to fill it.
std::optional<bool> has_type_switch(const std::vector<std::string>& arguments,
                                    std::vector<char*>& argv) {
  auto command_line = CefRef<cef_command_line_t>::adopt(cef_command_line_create());
  if (!command_line)
    return std::nullopt;
#if defined(_WIN32)
  (void)argv;
  // Quoted so that the framework splits it back into exactly these arguments.
  const CefString joined(vt::os::join_windows_command_line(arguments));
  command_line->init_from_string(command_line.get(), joined.get());
#else
  (void)arguments;
  command_line->init_from_argv(command_line.get(), static_cast<int>(argv.size()) - 1, argv.data());
#endif
  const CefString type_switch("type");
  return command_line->has_switch(command_line.get(), type_switch.get()) != 0;
}

// The browser process after the launch values were accepted: cleanup, settings, framework
// start, message loop, shutdown. After a refused start the framework may not be called again.
void run_browser_process(cef_main_args_t& main_args, LaunchValues launch_values) {
  VT_INFO(LOG_TARGET, "vt_cef {} starting, pid {}; daemon endpoint {} from {}", PRODUCT_VERSION,
          vt::os::process_id(), configured_endpoint(),
          vt::platform::current_config_source().origin);
  if (secure_log_folder(log_folder(), LOG_FILE_NAMES)) {
    if (ROTATE_BROWSER_LOG) {
      if (const std::error_code error = rotate_log(chromium_log_file(), LOG_ROTATE_AT)) {
        VT_WARN(LOG_TARGET, "could not rotate {}: {}", vt::os::path_text(chromium_log_file()),
                vt::os::error_text(error));
      }
    }
    // The reports' queue, made the host's own before anything in it is read or sent.
    if (open_owned_folder(report_folder(), vt::os::WhenMissing::create,
                          vt::os::system_directories()))
      vt::platform::deliver_error_reports();
  }
  clear_browser_state(cache_root());
  auto sign_in_folder = SignInFolder::create(cache_root());
  if (!sign_in_folder) {
    // The framework still gets a folder of the product's; its one-process rule then refuses a
    // second host there rather than mixing two sign-ins.
    VT_WARN(LOG_TARGET, "could not create a folder for this sign-in in {}: {}",
            vt::os::path_text(cache_root_dir()), vt::os::error_text(sign_in_folder.error()));
  }
  const CefSettings settings =
      build_settings(sign_in_folder ? sign_in_folder->path() : cache_root_dir());
  CefRef<cef_app_t> app = create_app(std::move(launch_values));

  if (cef_initialize(&main_args, settings.get(), app.share(), nullptr) == 1) {
    framework_gate::open();
    cef_run_message_loop();
    framework_gate::close();
    cef_shutdown();
  } else {
    VT_ERROR(LOG_TARGET, "CefInitialize failed");
    vt::platform::report_error("CefInitialize failed");
  }
  app.reset();
}

// The one error outcome of a launch that ends before the sign-in, through the result slot as
// every outcome is. Takes the result pipe only: the control pipe may be the same object.
void write_launch_error(vt::os::NativeHandle result_pipe, const std::string& text) {
  SignInPipes pipes = adopt_sign_in_pipes(result_pipe, std::nullopt);
  ResultSlot result(std::move(pipes.result));
  write_result_once(result, vt::platform::Outcome::error(text));
}

void refuse_handles(const LaunchValues& launch_values, const HandleRefusal& refusal) {
  VT_ERROR(LOG_TARGET, "{}", refusal.text);
  if (refusal.result_pipe_usable)
    write_launch_error(launch_values.result_pipe, refusal.text);
}

// No framework call may see the process command line: the launch ends with the error outcome
// when its handles are usable, with only the log line otherwise.
void refuse_launch(const std::vector<std::string>& arguments, std::string_view switch_name,
                   const HandleVerdict& handles) {
  const std::string text = switch_value_refused_text(switch_name);
  VT_ERROR(LOG_TARGET, "{}", text);
  auto launch_values = read_launch_values(arguments);
  if (!launch_values)
    return;
  if (const auto claimed = claim_launch_handles(*launch_values, handles); !claimed) {
    refuse_handles(*launch_values, claimed.error());
    return;
  }
  write_launch_error(launch_values->result_pipe, text);
}

}  // namespace

std::string switch_value_refused_text(std::string_view switch_name) {
  return std::string(switch_name) + " value refused: the browser would take it for a switch";
}

int run_host() {
  return run_host(vt::os::process_arguments(), RunOptions{.cancel_on_termination_signals = true});
}

int run_host(const std::vector<std::string>& arguments, RunOptions options) {
  // For a person at a terminal only: the credential provider always passes --result-pipe.
  if (arguments.size() == 2 && (arguments[1] == "--version" || arguments[1] == "--help")) {
    const std::string text =
        arguments[1] == "--version"
            ? fmt::format("vt_cef {} (CEF {})\n", PRODUCT_VERSION, CEF_VERSION_TEXT)
            : std::string(HOST_USAGE);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // Before the host opens a descriptor of its own, any of which could take the number of a
  // handle the credential provider never handed over.
  const HandleVerdict handles = check_launch_handles(arguments);
  vt::platform::ReportingGuard reporting =
      vt::platform::init_error_reporting(reporting_options(arguments));

  if (options.install_logger)
    install_process_logger();

  cef_api_hash(CEF_API_VERSION, 0);

  // What the framework sees: never a value of the host's own switches.
  const std::vector<std::string> for_framework = framework_arguments(arguments);
  std::vector<char*> argv = argv_of(for_framework);
  cef_main_args_t main_args = main_args_for(argv);

  const std::optional<bool> is_sub_process = has_type_switch(for_framework, argv);
  if (!is_sub_process) {
    VT_ERROR(LOG_TARGET, "failed to parse command line");
    reporting.close();
    return 0;
  }

  if (!*is_sub_process && options.framework_reads_process_command_line) {
    if (const auto refused = switch_with_value_passing_for_framework_switch(arguments)) {
      refuse_launch(arguments, *refused, handles);
      reporting.close();
      return 0;
    }
  }

  const int sub_process_exit_code = cef_execute_process(&main_args, nullptr, nullptr);
  // The framework ran one of its sub-processes in that call: its exit code is the process's.
  if (*is_sub_process || sub_process_exit_code >= 0) {
    reporting.close();
    return sub_process_exit_code >= 0 ? sub_process_exit_code : 0;
  }
  if (options.cancel_on_termination_signals)
    cancel_on_termination_signals();

  if (auto launch_values = read_launch_values(arguments)) {
    if (const auto claimed = claim_launch_handles(*launch_values, handles); !claimed) {
      refuse_handles(*launch_values, claimed.error());
    } else {
      run_browser_process(main_args, std::move(*launch_values));
    }
  }
  reporting.close();
  return 0;
}

}  // namespace vt::cef_host
