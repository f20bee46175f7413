#include "os/command_line.h"

#include "os/text.h"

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
        break;
      } else {
        name.push_back(c);
      }
      ++pos;
    }
    args.push_back(utf16_to_utf8(name));
  }

  while (true) {
    while (pos < line.size() && is_blank(line[pos]))
      ++pos;
    if (pos >= line.size())
      break;

    std::u16string arg;
    bool quoted = false;
    while (pos < line.size()) {
      const char16_t c = line[pos];
      if (c == u'\\') {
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
        if (quoted && pos + 1 < line.size() && line[pos + 1] == u'"') {
          arg.push_back(u'"');
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      if (!quoted && is_blank(c))
        break;
      arg.push_back(c);
      ++pos;
    }
    args.push_back(utf16_to_utf8(arg));
  }
  return args;
}

}  // namespace vt::os
