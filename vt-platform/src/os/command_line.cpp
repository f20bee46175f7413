/*
 * Splits and joins Windows command lines. split_windows_command_line reads UTF-16 and
 * join_windows_command_line writes UTF-8. Splitting reads the program name under its own rule
 * first, then loops over the arguments with a quote flag and backslash counting. Joining always
 * quotes the program name and passes every other argument to append_argument.
 */
#include "os/command_line.h"

#include "base/utf8.h"

namespace vt::os {
namespace {

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::string> split_windows_command_line(std::u16string_view line) {
  std::vector<std::string> args;
  std::size_t pos = 0;

  // The program name: quotes only group, backslashes are plain characters.
  {
    std::u16string name;
    bool quoted = false;
    while (pos < line.size()) {
      const char16_t c = line[pos];
      if (c == u'"') {
        quoted = !quoted;
      } else if (!quoted && is_blank(c)) {
        // The first unquoted blank ends the name; pos stays on it for the argument loop to skip.
        break;
      } else {
        name.push_back(c);
      }
      ++pos;
    }
    // Even an empty line gives one empty program name, so the result is never empty.
    args.push_back(vt::utf8::from_utf16(name));
  }

  while (true) {
    // Trailing blanks end the loop here, without adding an empty argument.
    while (pos < line.size() && is_blank(line[pos]))
      ++pos;
    if (pos >= line.size())
      break;

    std::u16string arg;
    bool quoted = false;
    while (pos < line.size()) {
      const char16_t c = line[pos];
      if (c == u'\\') {
        // Counts the run of backslashes. Three before a quote give one backslash and a literal
        // quote; four give two, and the quote is left for the toggle below.
        std::size_t backslashes = 0;
        while (pos < line.size() && line[pos] == u'\\') {
          ++backslashes;
          ++pos;
        }
        if (pos < line.size() && line[pos] == u'"') {
          arg.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            arg.push_back(u'"');
            ++pos;
          }
        } else {
          arg.append(backslashes, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // Inside quotes, "a""b" gives a"b.
        if (quoted && pos + 1 < line.size() && line[pos + 1] == u'"') {
          arg.push_back(u'"');
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      // A blank ends the argument only outside quotes.
      if (!quoted && is_blank(c))
        break;
      arg.push_back(c);
      ++pos;
    }
    args.push_back(vt::utf8::from_utf16(arg));
  }
  return args;
}

namespace {

void append_argument(std::string& line, std::string_view arg) {
  // An empty argument must be quoted, or splitting would drop it.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, plus one more to escape the quote: a\"b becomes
    // "a\\\"b". Elsewhere they stay as they are.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string join_windows_command_line(std::span<const std::string> arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      // The program name is quoted without escaping, since splitting reads no escapes in it.
      line += '"' + arguments[0] + '"';
      continue;
    }
    line += ' ';
    append_argument(line, arguments[i]);
  }
  return line;
}

}  // namespace vt::os
