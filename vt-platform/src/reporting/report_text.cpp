/*
 * Turns report text into a Report and back. parse_report checks the exact first line, splits each
 * later line at its first ": " and fills fields by key, using number() for numeric values and
 * parse_frame for frame lines. Unknown keys and lines without ": " are skipped. format_report
 * writes an internal error's fields: header, identity, message and frames. one_line keeps each
 * value on its own line, so parse_report reads every value back under its own key.
 */
#include "reporting/report_text.h"

#include <fmt/format.h>

#include <charconv>

namespace vt::platform {
namespace {

template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
  // Only base 16 takes the prefix, which matches the {:#x} form format_report writes: "0x1f"
  // parses as 31.
  if (base == 16 && text.starts_with("0x"))
    text.remove_prefix(2);
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be the number: "12ab" in base 10 stops at 'a' and gives none. Empty text,
  // including a bare "0x" once its prefix is removed, also gives none.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// "first rest" split at the first space.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  // For example, "11 SIGSEGV" gives {"11", "SIGSEGV"}, and "11" alone gives {"11", ""}.
  const auto space = text.find(' ');
  if (space == std::string_view::npos)
    return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

// Messages stay on their line: a line break in one would start a key of its own.
std::string one_line(std::string_view text) {
  std::string out;
  // Each CR or LF becomes a space, so the length stays the same and no text is lost.
  for (const char c : text)
    out += c == '\n' || c == '\r' ? ' ' : c;
  return out;
}

// For example, "0x55d0c0de1234 /usr/lib/x y 0x1234" gives module "/usr/lib/x y" and offset 0x1234,
// while a bare address gives an empty module. A false result may leave the address set, but the
// caller then drops the frame.
bool parse_frame(std::string_view text, ReportFrame& frame) {
  const auto [address, rest] = split_word(text);
  const auto parsed = number<std::uint64_t>(address, 16);
  if (!parsed)
    return false;
  frame.address = *parsed;
  if (rest.empty())
    return true;
  // The module path may hold spaces; the offset is the last word.
  const auto last_space = rest.rfind(' ');
  if (last_space == std::string_view::npos)
    return false;
  // A rest of a single word has no offset and is refused above; a last word that is not hex is
  // refused here.
  const auto offset = number<std::uint64_t>(rest.substr(last_space + 1), 16);
  if (!offset)
    return false;
  frame.module = std::string(rest.substr(0, last_space));
  frame.offset = *offset;
  return true;
}

}  // namespace

std::optional<Report> parse_report(std::string_view text) {
  const auto first_end = text.find('\n');
  // The first line must equal REPORT_FIRST_LINE exactly and end in a newline, so text made of that
  // line alone is refused.
  if (first_end == std::string_view::npos || text.substr(0, first_end) != REPORT_FIRST_LINE)
    return std::nullopt;
  Report report;
  std::size_t start = first_end + 1;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // A last line without a newline is still read, because end becomes text.size() and the loop
    // then stops.
    start = end + 1;
    // Only the first ": " splits the line, so a value such as a message may itself hold ": ".
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos)
      continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    // When a key repeats, the later line wins; frame lines instead each add one frame.
    if (key == "release") {
      report.release = value;
    } else if (key == "process") {
      report.process_type = value;
    } else if (key == "platform") {
      report.platform = value;
    } else if (key == "build_id") {
      report.build_id = value;
    } else if (key == "time") {
      // Unparsable time, pid and tid become 0. The fault fields below are left empty instead, so
      // their absence stays visible.
      report.time = number<std::int64_t>(value).value_or(0);
    } else if (key == "pid") {
      report.pid = number<std::uint64_t>(value).value_or(0);
    } else if (key == "tid") {
      report.tid = number<std::uint64_t>(value).value_or(0);
    } else if (key == "signal") {
      // fault_name is shared by signal and exception lines, so whichever of the two comes later
      // sets it.
      const auto [signal_number, name] = split_word(value);
      report.signal = number<int>(signal_number);
      report.fault_name = name;
    } else if (key == "exception") {
      const auto [code, name] = split_word(value);
      report.exception_code = number<std::uint32_t>(code, 16);
      report.fault_name = name;
    } else if (key == "code") {
      report.fault_code = number<std::int64_t>(value);
    } else if (key == "address") {
      report.fault_address = number<std::uint64_t>(value, 16);
    } else if (key == "minidump") {
      report.minidump = value;
    } else if (key == "message") {
      report.message = std::string(value);
    } else if (key == "frame") {
      ReportFrame frame;
      if (parse_frame(value, frame))
        report.frames.push_back(std::move(frame));
    }
  }
  // A report needs a release and at least one of a signal, an exception code or a message. A
  // number that failed to parse counts as missing.
  if (report.release.empty() || (!report.signal && !report.exception_code && !report.message))
    return std::nullopt;
  return report;
}

std::string format_report(const Report& report) {
  // Release, process and platform are always written, even when empty. The fault lines (signal,
  // exception, code, address, minidump) are never written here.
  std::string text = fmt::format("{}\nrelease: {}\nprocess: {}\nplatform: {}\n", REPORT_FIRST_LINE,
                                 report.release, report.process_type, report.platform);
  if (!report.build_id.empty())
    text += fmt::format("build_id: {}\n", report.build_id);
  text += fmt::format("time: {}\npid: {}\ntid: {}\n", report.time, report.pid, report.tid);
  if (report.message)
    text += fmt::format("message: {}\n", one_line(*report.message));
  for (const ReportFrame& frame : report.frames) {
    // For example, address 0x1234 in module "/m" at offset 0x34 gives "frame: 0x1234 /m 0x34".
    text += fmt::format("frame: {:#x}", frame.address);
    if (!frame.module.empty())
      text += fmt::format(" {} {:#x}", one_line(frame.module), frame.offset);
    text += '\n';
  }
  return text;
}

}  // namespace vt::platform
