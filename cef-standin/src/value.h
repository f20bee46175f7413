// cef_value_t holding null, a bool, an int, a double or a string (binary, dictionary and list
// values are not served: their slots stay NULL). Made by cef_value_create; safe on any thread.
#pragma once

#include <mutex>
#include <string>
#include <variant>

#include "include/capi/cef_values_capi.h"

#include "object.h"

namespace vt::standin {

// The data of a value; std::monostate is null.
using ValueData = std::variant<std::monostate, bool, int, double, std::string>;

cef_value_type_t type_of(const ValueData& data);

class Value final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_value_t";

  explicit Value(ValueData data = {}, bool read_only = false);
  cef_value_t* c() { return &c_; }
  ValueData data() const;

 private:
  struct Slots;
  ~Value() override = default;
  // Replaces the data unless the value is read-only (then a fault); 1 when set.
  int set(ValueData data);

  cef_value_t c_{};
  const bool read_only_;
  mutable std::mutex mutex_;
  ValueData data_;
};

}  // namespace vt::standin
