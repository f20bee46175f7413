// The configuration reader, driven through nlohmann-json's SAX interface so that every rule of
// the file format (repeated keys, positional records, types, nesting) is judged here and no
// partly valid file ever yields a value.
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "config/config.h"

namespace vt::platform {
namespace {

enum class RecordKind : std::uint8_t { Config, PlatformString };

// Field numbers in declaration order, which is also the positional order.
enum class ConfigField : std::uint8_t { Debug, SocketDefault, SocketCtrl };
// Each enumerator equals its key's index in STRING_KEYS and its bit in Frame::seen; the five
// fields fit within the eight bits.
enum class StringField : std::uint8_t { Windows, Darwin, Linux, Android, Fallback };

constexpr std::array<std::string_view, 3> CONFIG_KEYS{"debug", "socket_default", "socket_ctrl"};
constexpr std::array<std::string_view, 5> STRING_KEYS{"windows", "darwin", "linux", "android",
                                                      "fallback"};

// The count that a positional record must match exactly.
constexpr std::size_t field_count(RecordKind kind) {
  return kind == RecordKind::Config ? CONFIG_KEYS.size() : STRING_KEYS.size();
}

// One record being read: an object (keys) or an array (positions).
struct Frame {
  RecordKind kind;
  bool positional;
  std::uint8_t seen = 0;               // bit per field
  std::size_t next_position = 0;       // arrays: the next field
  std::optional<std::size_t> pending;  // objects: the field named by the last key, if known
  bool pending_unknown = false;        // objects: the last key names no field
  PlatformString text;                 // PlatformString frames only
  // Read only when a PlatformString frame closes; the Config frame leaves it at its default.
  ConfigField slot = ConfigField::SocketDefault;  // where a PlatformString goes in the Config
};

// The SAX handler that nlohmann::json::sax_parse calls for every event. frames_ is the stack of
// open records, with the outer Config frame at the bottom. Values are placed into config_ as they
// arrive, and result_ is set only when that outer frame closes with every rule met. Any handler
// that returns false stops the parse, and the first recorded error is the one reported.
class ConfigReader {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return scalar(Value::Null); }
  bool boolean(bool value) {
    bool_value_ = value;
    return scalar(Value::Bool);
  }
  // No field takes a number, so the value is dropped and scalar only learns that a number came.
  bool number_integer(number_integer_t /*value*/) { return scalar(Value::Number); }
  bool number_unsigned(number_unsigned_t /*value*/) { return scalar(Value::Number); }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) {
    return scalar(Value::Number);
  }
  // The pointer refers to the parser's own string and is used only during this call, where scalar
  // moves the text out.
  bool string(string_t& value) {
    string_value_ = &value;
    return scalar(Value::String);
  }
  // A binary value is passed on as a number, so it gets the same wrong-type answer.
  bool binary(binary_t& /*value*/) { return scalar(Value::Number); }

  bool start_object(std::size_t /*size*/) { return open(false); }
  bool start_array(std::size_t /*size*/) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Inside a skipped value, keys are ignored. A known key is only checked for repetition here; its
  // seen bit is set when its value claims the slot, so {"debug":true,"debug":false} fails at the
  // second key. An unknown key is allowed and marks its value to be skipped; a repeated unknown
  // key is not detected.
  bool key(string_t& name) {
    if (skip_depth_ > 0)
      return true;
    Frame& frame = frames_.back();
    const auto index = find_key(frame.kind, name);
    frame.pending_unknown = !index.has_value();
    frame.pending = index;
    if (index && (frame.seen & (1u << *index)) != 0) {
      return fail(fmt::format("duplicate key \"{}\"", name));
    }
    return true;
  }

  // Called on a JSON syntax error; an error recorded earlier is kept.
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) {
    if (!error_)
      error_ = ConfigError{ConfigError::Kind::Syntax, error.what()};
    return false;
  }

  std::optional<ConfigError>& error() { return error_; }
  std::optional<Config>& result() { return result_; }

 private:
  enum class Value : std::uint8_t { Null, Bool, Number, String };

  // What the next value fills.
  struct Target {
    bool skip = false;  // an unknown key's value
    RecordKind kind = RecordKind::Config;
    std::size_t field = 0;
  };

  static std::optional<std::size_t> find_key(RecordKind kind, std::string_view name) {
    if (kind == RecordKind::Config) {
      for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i) {
        if (CONFIG_KEYS[i] == name)
          return i;
      }
    } else {
      for (std::size_t i = 0; i < STRING_KEYS.size(); ++i) {
        if (STRING_KEYS[i] == name)
          return i;
      }
    }
    return std::nullopt;
  }

  // Keeps only the first error and returns false, so the calling handler stops the parse.
  bool fail(std::string detail) {
    if (!error_)
      error_ = ConfigError{ConfigError::Kind::Schema, std::move(detail)};
    return false;
  }

  // Claims the slot the next value goes to, in the innermost record.
  std::optional<Target> next_target() {
    // With no open record, the value is the whole document, which is marked by SIZE_MAX.
    if (frames_.empty())
      return Target{false, RecordKind::Config, SIZE_MAX};
    Frame& frame = frames_.back();
    std::size_t field = 0;
    if (frame.positional) {
      // A record given as an array takes its fields in order; for example, a sixth value in a
      // PlatformString array fails here.
      if (frame.next_position >= field_count(frame.kind)) {
        fail("too many values in a positional record");
        return std::nullopt;
      }
      field = frame.next_position++;
    } else {
      // The value of an unknown key takes no slot and sets no seen bit.
      if (frame.pending_unknown) {
        frame.pending_unknown = false;
        return Target{true, frame.kind, 0};
      }
      // JSON puts a key before every object value, so pending is set here.
      field = *frame.pending;
      frame.pending.reset();
    }
    // The bit is set for arrays too, although close checks next_position for them instead.
    frame.seen = static_cast<std::uint8_t>(frame.seen | (1u << field));
    return Target{false, frame.kind, field};
  }

  bool scalar(Value value) {
    if (skip_depth_ > 0)
      return true;
    const auto target = next_target();
    if (!target)
      return false;
    if (target->skip)
      return true;
    // A top-level scalar such as true is not a configuration.
    if (target->field == SIZE_MAX)
      return fail("the configuration must be an object or an array");

    if (target->kind == RecordKind::Config) {
      const auto field = static_cast<ConfigField>(target->field);
      if (field != ConfigField::Debug) {
        return fail(
            fmt::format("\"{}\" must be an object or an array", CONFIG_KEYS[target->field]));
      }
      if (value != Value::Bool)
        return fail("\"debug\" must be true or false");
      config_.debug = bool_value_;
      return true;
    }

    PlatformString& text = frames_.back().text;
    const auto field = static_cast<StringField>(target->field);
    const std::string_view key = STRING_KEYS[target->field];
    // A null leaves an optional text unset, so {"windows":null,"fallback":"x"} resolves to "x" on
    // Windows; a null fallback counts as a wrong type.
    if (value == Value::Null && field != StringField::Fallback)
      return true;
    if (value != Value::String)
      return fail(fmt::format("\"{}\" must be a string", key));
    std::string content = std::move(*string_value_);
    switch (field) {
      case StringField::Windows:
        text.windows = std::move(content);
        break;
      case StringField::Darwin:
        text.darwin = std::move(content);
        break;
      case StringField::Linux:
        text.linux = std::move(content);
        break;
      case StringField::Android:
        text.android = std::move(content);
        break;
      case StringField::Fallback:
        text.fallback = std::move(content);
        break;
    }
    return true;
  }

  bool open(bool positional) {
    // Depth is counted before the skip check, so an unknown key's value nested past
    // MAX_CONFIG_DEPTH also fails the file.
    if (++depth_ > MAX_CONFIG_DEPTH)
      return fail("nested too deeply");
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    const auto target = next_target();
    if (!target)
      return false;
    if (target->skip) {
      // The matching close brings skip_depth_ back to zero, which ends the skip.
      skip_depth_ = 1;
      return true;
    }
    if (target->field == SIZE_MAX) {
      // The document's own container becomes the Config record, either keyed or positional.
      frames_.push_back(Frame{RecordKind::Config, positional});
      return true;
    }
    if (target->kind == RecordKind::Config) {
      const auto field = static_cast<ConfigField>(target->field);
      if (field == ConfigField::Debug)
        return fail("\"debug\" must be true or false");
      // socket_default and socket_ctrl each open a PlatformString record that remembers which of
      // the two it fills.
      Frame frame{RecordKind::PlatformString, positional};
      frame.slot = field;
      frames_.push_back(std::move(frame));
      return true;
    }
    // Fields of a PlatformString are texts and are never containers.
    return fail(fmt::format("\"{}\" must be a string", STRING_KEYS[target->field]));
  }

  bool close() {
    --depth_;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.positional) {
      // A positional record needs every field, nulls included, so a PlatformString array has
      // exactly five values.
      if (frame.next_position != field_count(frame.kind)) {
        return fail("too few values in a positional record");
      }
    } else if (frame.kind == RecordKind::Config) {
      // A keyed Config needs all three keys, while a keyed PlatformString needs only fallback.
      for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i) {
        if ((frame.seen & (1u << i)) == 0)
          return fail(fmt::format("missing key \"{}\"", CONFIG_KEYS[i]));
      }
    } else if ((frame.seen & (1u << static_cast<std::size_t>(StringField::Fallback))) == 0) {
      return fail("missing key \"fallback\"");
    }

    // A finished PlatformString is moved into its slot; only the outer frame is a Config, so its
    // close yields the result.
    if (frame.kind == RecordKind::PlatformString) {
      (frame.slot == ConfigField::SocketDefault ? config_.socket_default : config_.socket_ctrl) =
          std::move(frame.text);
    } else {
      result_ = std::move(config_);
    }
    return true;
  }

  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  // Above zero while inside an unknown key's value, counting that value's containers still open.
  std::size_t skip_depth_ = 0;
  bool bool_value_ = false;
  string_t* string_value_ = nullptr;
  Config config_;
  std::optional<Config> result_;
  std::optional<ConfigError> error_;
};

}  // namespace

// A byte-order mark and a NUL byte are both valid UTF-8, so each needs its own test to be reported
// as such. strict=true makes any text after the value an error, and comments are not ignored.
vt::expected<Config, ConfigError> parse_config(std::string_view text) {
  // The JSON reader would skip a byte-order mark on its own; the format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return vt::unexpected(ConfigError{ConfigError::Kind::NotUtf8, "byte-order mark"});
  }
  if (!vt::utf8::is_valid(text)) {
    return vt::unexpected(ConfigError{ConfigError::Kind::NotUtf8, {}});
  }
  // The JSON reader takes a NUL byte for the end of the input, which would hide what follows.
  if (text.find('\0') != std::string_view::npos) {
    return vt::unexpected(ConfigError{ConfigError::Kind::Syntax, "NUL byte in the text"});
  }
  ConfigReader reader;
  // Any exception thrown during the parse is reported as a syntax error.
  try {
    const bool complete = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                                    nlohmann::json::input_format_t::json,
                                                    /*strict=*/true, /*ignore_comments=*/false);
    // A value is returned only when the parse ran to the end and the outer record closed.
    if (complete && reader.result())
      return *std::move(reader.result());
  } catch (const std::exception& error) {
    return vt::unexpected(ConfigError{ConfigError::Kind::Syntax, error.what()});
  }
  // The handler's first error, schema or syntax, is preferred; the last line covers a stop that
  // recorded no error.
  if (reader.error())
    return vt::unexpected(*std::move(reader.error()));
  return vt::unexpected(ConfigError{ConfigError::Kind::Syntax, "incomplete value"});
}

}  // namespace vt::platform
