// The host's fixed paths, names and version texts.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "os/owned_directory.h"

namespace vt::cef_host {

inline constexpr std::string_view PRODUCT_VERSION = VT_PRODUCT_VERSION;
inline constexpr std::string_view CEF_VERSION_TEXT = CEF_VERSION;

// The host's event source in the Windows Application log (installed by vt_cef_setup).
inline constexpr std::string_view EVENT_SOURCE = "vantorine Credential Provider (CEF)";

#if defined(_WIN32)
inline constexpr std::string_view CACHE_ROOT_DIR =
    "C:\\ProgramData\\Vantorine Security Inc\\wcp-cache";
inline constexpr std::string_view CHROMIUM_LOG_FILE =
    "C:\\ProgramData\\Vantorine Security Inc\\logs\\vt_cef_chromium.log";
inline constexpr std::string_view ERROR_REPORT_FILE =
    "C:\\ProgramData\\Vantorine Security Inc\\logs\\vt_cef_errors.log";
#else
inline constexpr std::string_view CACHE_ROOT_DIR = "/var/cache/vantorine/wcp-cache";
inline constexpr std::string_view CHROMIUM_LOG_FILE = "/var/log/vantorine/vt_cef_chromium.log";
inline constexpr std::string_view ERROR_REPORT_FILE = "/var/log/vantorine/vt_cef_errors.log";
#endif

// Where the host's own folders begin: the system folders above them are taken as they are.
#if defined(_WIN32)
inline constexpr std::string_view CACHE_ROOT_BASE = "C:\\ProgramData";
inline constexpr std::string_view LOG_FOLDER_BASE = "C:\\ProgramData";
inline constexpr std::string_view CACHE_ROOT_OWNED = "Vantorine Security Inc\\wcp-cache";
inline constexpr std::string_view LOG_FOLDER_OWNED = "Vantorine Security Inc\\logs";
inline constexpr std::string_view REPORT_FOLDER_OWNED = "Vantorine Security Inc\\logs\\reports";
#else
inline constexpr std::string_view CACHE_ROOT_BASE = "/var/cache";
inline constexpr std::string_view LOG_FOLDER_BASE = "/var/log";
inline constexpr std::string_view CACHE_ROOT_OWNED = "vantorine/wcp-cache";
inline constexpr std::string_view LOG_FOLDER_OWNED = "vantorine";
inline constexpr std::string_view REPORT_FOLDER_OWNED = "vantorine/reports";
#endif

// The files the browser and the error reporter write in the log folder.
inline constexpr std::array<std::string_view, 2> LOG_FILE_NAMES = {"vt_cef_chromium.log",
                                                                   "vt_cef_errors.log"};

// The fixed paths as this run uses them (VT_ROOT applied on Linux).
std::filesystem::path cache_root_dir();
std::filesystem::path chromium_log_file();
std::filesystem::path error_report_file();
// CACHE_ROOT_DIR, the folder of the log files and the error reports' queue beside them as
// folders of the host's own.
vt::os::OwnedPath cache_root();
vt::os::OwnedPath log_folder();
vt::os::OwnedPath report_folder();

// "vantorine Platform/WCP/CredProvider@<product version> (CEF <framework version>)".
std::string user_agent();

}  // namespace vt::cef_host
