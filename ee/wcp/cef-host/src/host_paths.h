// The host's fixed paths and version texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "include/cef_api_hash.h"
#include "include/cef_version.h"

namespace vt::cef_host {

inline constexpr std::string_view PRODUCT_VERSION = VT_PRODUCT_VERSION;
inline constexpr std::string_view CEF_VERSION_TEXT = CEF_VERSION;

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

// The fixed paths as this run uses them (VT_ROOT applied on Linux).
std::filesystem::path cache_root_dir();
std::filesystem::path chromium_log_file();
std::filesystem::path error_report_file();

// "vantorine Platform/WCP/CredProvider@<product version> (CEF <framework version>)".
std::string user_agent();

}  // namespace vt::cef_host
