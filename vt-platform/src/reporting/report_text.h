// The on-disk form of a report: "key: value" lines after a first line naming the format, so that
// a signal handler can write it with nothing but write(2). One file per report.
//
//   vt-report 1
//   release: vt-cef@0.60.1-4601abd5
//   process: browser
//   platform: linux
//   build_id: 8c1f…
//   time: 1765684800
//   pid: 4242
//   tid: 4242
//   signal: 11 SIGSEGV            (or: exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION,
//   code: 1                             or: message: <text of an internal error>)
//   address: 0x0
//   frame: 0x55d0c0de1234 /usr/libexec/vantorine/vt_cef 0x1234     (innermost first)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform {

inline constexpr std::string_view REPORT_FIRST_LINE = "vt-report 1";

struct ReportFrame {
  std::uint64_t address = 0;
  std::string module;        // the module's path; empty when no module holds the address
  std::uint64_t offset = 0;  // the address's offset in the module's file
};

struct Report {
  std::string release;
  std::string process_type;
  std::string platform;
  std::string build_id;
  std::int64_t time = 0;  // seconds since the epoch
  std::uint64_t pid = 0;
  std::uint64_t tid = 0;
  // A crash: signal number and name (or the Windows exception code and name), code, address.
  std::optional<int> signal;
  std::optional<std::uint32_t> exception_code;
  std::string fault_name;
  std::optional<std::int64_t> fault_code;
  std::optional<std::uint64_t> fault_address;
  std::string minidump;  // file name of the minidump beside the report (Windows)
  // An internal error: its message.
  std::optional<std::string> message;
  std::vector<ReportFrame> frames;  // innermost first
};

// Reads a report; none when the text is not one (a file cut short by a crash while writing is
// never renamed into the queue, so this is a foreign or damaged file).
std::optional<Report> parse_report(std::string_view text);

// The text of an internal error's report, written outside any signal handler.
std::string format_report(const Report& report);

}  // namespace vt::platform
