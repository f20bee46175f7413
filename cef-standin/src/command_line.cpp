/*
 * Implements the cef_command_line_t C interface on top of a CommandLineData held by a CommandLine
 * object. The constructor fills each function slot of the C struct with a static function from
 * Slots. Each slot finds its CommandLine from the C pointer through self(). It then reads through
 * data(), which copies the parsed state under the mutex, or writes through mutate(), which drops
 * every write once the object is read-only and otherwise applies the change under that same mutex.
 * Strings come in as cef strings converted to UTF-8 and go out as newly made userfree strings.
 */
#include "command_line.h"

#include <fmt/core.h>

#include "records.h"
#include "utf.h"

namespace vt::standin {

// The C entry points keep no state of their own; every one of them reaches its object through
// self().
struct CommandLine::Slots {
  static CommandLine* self(cef_command_line_t* c) { return object_of<CommandLine>(c); }

  static int CEF_CALLBACK is_valid(cef_command_line_t* c) { return self(c) != nullptr ? 1 : 0; }
  static int CEF_CALLBACK is_read_only(cef_command_line_t* c) {
    return self(c)->read_only_.load() ? 1 : 0;
  }
  // The copy starts from a snapshot of the data and is writable, since the constructor's read_only
  // defaults to false.
  static cef_command_line_t* CEF_CALLBACK copy(cef_command_line_t* c) {
    return to_host(make<CommandLine>(self(c)->data()));
  }
  // Each platform offers one of the two: argv where main() receives it, the string on Windows.
  static void CEF_CALLBACK init_from_argv(cef_command_line_t* c, int argc,
                                          const char* const* argv) {
#if defined(_WIN32)
    // On the wrong platform the fault is reported, but the call still goes on and parses.
    report_fault("init_from_argv called on Windows, where only init_from_string is supported");
#endif
    std::vector<std::string> words;
    // A null argv yields no words, which parse turns into an empty command line with no program; a
    // null entry becomes an empty word, so the later words keep their positions.
    for (int i = 0; argv != nullptr && i < argc; ++i) {
      words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    // The whole parsed value replaces the old one, so switches and arguments from earlier calls do
    // not survive.
    self(c)->mutate([&](CommandLineData& d) { d = CommandLineData::from_argv(words); });
  }
  static void CEF_CALLBACK init_from_string(cef_command_line_t* c, const cef_string_t* text) {
#if !defined(_WIN32)
    report_fault("init_from_string called where only init_from_argv is supported (not Windows)");
#endif
    const std::string utf8 = to_utf8(text);
    self(c)->mutate([&](CommandLineData& d) { d = CommandLineData::from_string(utf8); });
  }
  static void CEF_CALLBACK reset(cef_command_line_t* c) {
    // Only the program outlives a reset; switches and arguments are cleared.
    self(c)->mutate([](CommandLineData& d) {
      std::string program = d.program();
      d = CommandLineData{};
      d.set_program(std::move(program));
    });
  }
  static cef_string_userfree_t CEF_CALLBACK get_command_line_string(cef_command_line_t* c) {
    return make_userfree(self(c)->data().to_string());
  }
  static cef_string_userfree_t CEF_CALLBACK get_program(cef_command_line_t* c) {
    return make_userfree(self(c)->data().program());
  }
  static void CEF_CALLBACK set_program(cef_command_line_t* c, const cef_string_t* program) {
    std::string utf8 = to_utf8(program);
    self(c)->mutate([&](CommandLineData& d) { d.set_program(std::move(utf8)); });
  }
  static int CEF_CALLBACK has_switches(cef_command_line_t* c) {
    return self(c)->data().has_switches() ? 1 : 0;
  }
  static int CEF_CALLBACK has_switch(cef_command_line_t* c, const cef_string_t* name) {
    return self(c)->data().has_switch(to_utf8(name)) ? 1 : 0;
  }
  static cef_string_userfree_t CEF_CALLBACK get_switch_value(cef_command_line_t* c,
                                                             const cef_string_t* name) {
    // An absent switch returns null, while a switch without a value returns an empty string, so
    // the caller can tell the two apart.
    auto value = self(c)->data().switch_value(to_utf8(name));
    return value ? make_userfree(*value) : nullptr;
  }
  static void CEF_CALLBACK append_switch(cef_command_line_t* c, const cef_string_t* name) {
    std::string utf8 = to_utf8(name);
    // With an empty value an existing switch loses its value: after "--a=1", append_switch("a")
    // leaves "--a".
    self(c)->mutate([&](CommandLineData& d) { d.append_switch(std::move(utf8), {}); });
  }
  static void CEF_CALLBACK append_switch_with_value(cef_command_line_t* c, const cef_string_t* name,
                                                    const cef_string_t* value) {
    std::string n = to_utf8(name);
    std::string v = to_utf8(value);
    self(c)->mutate([&](CommandLineData& d) { d.append_switch(std::move(n), std::move(v)); });
  }
  static int CEF_CALLBACK has_arguments(cef_command_line_t* c) {
    return self(c)->data().arguments().empty() ? 0 : 1;
  }
  static void CEF_CALLBACK append_argument(cef_command_line_t* c, const cef_string_t* argument) {
    std::string utf8 = to_utf8(argument);
    self(c)->mutate([&](CommandLineData& d) { d.append_argument(std::move(utf8)); });
  }
};

// Object receives the kind and the struct's address; the slots are then filled so that every
// function pointer the host can call is set.
CommandLine::CommandLine(CommandLineData data, bool read_only)
    : Object(kKind, &c_), read_only_(read_only), data_(std::move(data)) {
  install_base(&c_.base, sizeof(c_));
  c_.is_valid = &Slots::is_valid;
  c_.is_read_only = &Slots::is_read_only;
  c_.copy = &Slots::copy;
  c_.init_from_argv = &Slots::init_from_argv;
  c_.init_from_string = &Slots::init_from_string;
  c_.reset = &Slots::reset;
  c_.get_command_line_string = &Slots::get_command_line_string;
  c_.get_program = &Slots::get_program;
  c_.set_program = &Slots::set_program;
  c_.has_switches = &Slots::has_switches;
  c_.has_switch = &Slots::has_switch;
  c_.get_switch_value = &Slots::get_switch_value;
  c_.append_switch = &Slots::append_switch;
  c_.append_switch_with_value = &Slots::append_switch_with_value;
  c_.has_arguments = &Slots::has_arguments;
  c_.append_argument = &Slots::append_argument;
}

// Returns a copy, so callers read it outside the lock while other threads may mutate.
CommandLineData CommandLine::data() const {
  std::lock_guard lock(mutex_);
  return data_;
}

template <class F>
void CommandLine::mutate(F&& change) {
  // A write to a read-only command line is reported and dropped, and data_ stays as it was.
  if (read_only_.load()) {
    report_fault(fmt::format("write to read-only {} #{}", kind(), id()));
    return;
  }
  std::lock_guard lock(mutex_);
  change(data_);
}

}  // namespace vt::standin
