/*
 * Parses a list of words into a program, switches and arguments, and writes them back out again.
 * from_string splits a string with split_command_line and passes the words to parse. parse takes
 * the first word as the program, reads later trimmed words as switches until a lone "--", and
 * keeps every other word as an argument. Switches keep the order they were first seen in, and a
 * repeated name replaces its value in place. to_string and to_argv write switches in "--" form and
 * put a "--" before the arguments only when there are switches.
 */
#include "command_line_data.h"

#include <algorithm>

namespace vt::standin {
namespace {

// Only space, tab, newline and carriage return count as blanks; other whitespace stays part of a
// word.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// As the framework reads each argument: without white space at either end.
std::string_view trimmed(std::string_view word) {
  while (!word.empty() && is_blank(word.front())) {
    word.remove_prefix(1);
  }
  while (!word.empty() && is_blank(word.back())) {
    word.remove_suffix(1);
  }
  return word;
}

// The switch name and value of `word` (trimmed), or nullopt when it is not a switch. Windows
// also takes "/" for a prefix and compares switch names in lower case.
std::optional<std::pair<std::string, std::string>> as_switch(std::string_view word) {
  std::size_t prefix = 0;
  // "--" is tested before "-" because both match a double-dash word: "--a=b" gives name "a" and
  // value "b", and "-x" gives "x" with an empty value.
  if (word.starts_with("--")) {
    prefix = 2;
  } else if (word.starts_with("-")) {
    prefix = 1;
#if defined(_WIN32)
  } else if (word.starts_with("/")) {
    prefix = 1;
#endif
  } else {
    return std::nullopt;
  }
  word.remove_prefix(prefix);
  // A bare prefix or an empty name, as in "-" or "--=v", is not a switch and so becomes an
  // argument.
  if (word.empty() || word.front() == '=') {
    return std::nullopt;
  }
  // Only the first '=' splits, so "--k=a=b" gives name "k" and value "a=b".
  const auto eq = word.find('=');
  std::string name(word.substr(0, eq));
#if defined(_WIN32)
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
#endif
  if (eq == std::string_view::npos) {
    return std::pair{std::move(name), std::string()};
  }
  return std::pair{std::move(name), std::string(word.substr(eq + 1))};
}

std::string quoted(const std::string& word) {
  // An empty word is written as a pair of quotes so that it still counts as a word when split
  // again.
  if (!word.empty() && std::none_of(word.begin(), word.end(), is_blank)) {
    return word;
  }
  return "\"" + word + "\"";
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool in_quotes = false;
  for (char c : command_line) {
    // A quote toggles quoting and opens a word even if nothing follows, so that the input a "b c"d
    // gives the words a and "b cd", and "" gives one empty word.
    if (c == '"') {
      in_quotes = !in_quotes;
      in_word = true;
    } else if (is_blank(c) && !in_quotes) {
      if (in_word) {
        words.push_back(std::move(word));
        word.clear();
        in_word = false;
      }
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) {
    words.push_back(std::move(word));
  }
  return words;
}

CommandLineData CommandLineData::from_argv(const std::vector<std::string>& argv) {
  CommandLineData data;
  data.parse(argv);
  return data;
}

CommandLineData CommandLineData::from_string(std::string_view command_line) {
  return from_argv(split_command_line(command_line));
}

void CommandLineData::parse(const std::vector<std::string>& words) {
  // All three parts are cleared first, so parsing again replaces earlier contents rather than
  // adding to them.
  program_.clear();
  switches_.clear();
  arguments_.clear();
  if (words.empty()) {
    return;
  }
  // The program is taken as given, without trimming, unlike the words after it.
  program_ = words.front();
  bool switches_done = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = trimmed(words[i]);
    // Only the first "--" ends the switches; any later "--" is kept as an argument.
    if (!switches_done && word == "--") {
      switches_done = true;
      continue;
    }
    if (!switches_done) {
      if (auto parsed = as_switch(word)) {
        append_switch(std::move(parsed->first), std::move(parsed->second));
        continue;
      }
    }
    arguments_.emplace_back(word);
  }
}

bool CommandLineData::has_switch(std::string_view name) const {
  return switch_value(name).has_value();
}

std::optional<std::string> CommandLineData::switch_value(std::string_view name) const {
  // A linear search with names compared byte for byte as given.
  auto it = std::find_if(switches_.begin(), switches_.end(),
                         [&](const auto& entry) { return entry.first == name; });
  if (it == switches_.end()) {
    return std::nullopt;
  }
  return it->second;
}

void CommandLineData::append_switch(std::string name, std::string value) {
  auto it = std::find_if(switches_.begin(), switches_.end(),
                         [&](const auto& entry) { return entry.first == name; });
  // Replacing in place keeps the switch at its first position in the output.
  if (it != switches_.end()) {
    it->second = std::move(value);
  } else {
    switches_.emplace_back(std::move(name), std::move(value));
  }
}

std::string CommandLineData::to_string() const {
  std::string out = quoted(program_);
  for (const auto& [name, value] : switches_) {
    out += " ";
    // Name and value are quoted as one word: the value "a b" becomes "--n=a b" inside quotes.
    out += quoted(value.empty() ? "--" + name : "--" + name + "=" + value);
  }
  // Program p, switch a and argument f give p --a -- f; with no switches the arguments follow the
  // program directly.
  if (!arguments_.empty() && has_switches()) {
    out += " --";
  }
  for (const auto& argument : arguments_) {
    out += " ";
    out += quoted(argument);
  }
  return out;
}

std::vector<std::string> CommandLineData::to_argv() const {
  // Builds the same words as to_string, in the same order, but with no quoting.
  std::vector<std::string> argv{program_};
  for (const auto& [name, value] : switches_) {
    argv.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
  }
  if (!arguments_.empty() && has_switches()) {
    argv.emplace_back("--");
  }
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  return argv;
}

}  // namespace vt::standin
