// The parsed form of a command line: program, switches ("--name" / "--name=value", also with
// one dash) and arguments. "--" ends the switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::standin {

class CommandLineData {
 public:
  // argv[0] is the program.
  static CommandLineData from_argv(const std::vector<std::string>& argv);
  // Splits at blanks; double quotes group words and are removed.
  static CommandLineData from_string(std::string_view command_line);

  const std::string& program() const { return program_; }
  void set_program(std::string program) { program_ = std::move(program); }

  bool has_switches() const { return !switches_.empty(); }
  bool has_switch(std::string_view name) const;
  // Absent switch: nullopt; switch without a value: "".
  std::optional<std::string> switch_value(std::string_view name) const;
  // A later value of the same switch replaces the earlier one.
  void append_switch(std::string name, std::string value);

  const std::vector<std::string>& arguments() const { return arguments_; }
  void append_argument(std::string argument) { arguments_.push_back(std::move(argument)); }

  std::string to_string() const;
  // The words again, program first (switches as "--name" or "--name=value").
  std::vector<std::string> to_argv() const;

 private:
  void parse(const std::vector<std::string>& words);

  std::string program_;
  std::vector<std::pair<std::string, std::string>> switches_;
  std::vector<std::string> arguments_;
};

// Words of a command-line string, as from_string splits them.
std::vector<std::string> split_command_line(std::string_view command_line);

}  // namespace vt::standin
