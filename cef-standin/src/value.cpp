/*
 * Implements the exported cef_value_t as a Value object holding a ValueData variant under a mutex.
 * The constructor fills the C struct's function slots with Slots' static callbacks; each finds the
 * Value behind the host's pointer and either reads a copy of the data or writes through set, which
 * refuses writes when the value is read-only. cef_value_create hands the host a new Value made
 * with default arguments.
 */
#include "value.h"

#include <fmt/core.h>

#include "api_rules.h"
#include "records.h"
#include "standin/export.h"
#include "utf.h"

namespace vt::standin {

cef_value_type_t type_of(const ValueData& data) {
  // Indexed by the variant's alternative, so this order must match ValueData's: monostate, bool,
  // int, double, string.
  constexpr cef_value_type_t kTypes[] = {VTYPE_NULL, VTYPE_BOOL, VTYPE_INT, VTYPE_DOUBLE,
                                         VTYPE_STRING};
  return kTypes[data.index()];
}

struct Value::Slots {
  static Value* self(cef_value_t* c) { return object_of<Value>(c); }
  // The data as `T`, or `T{}` when it holds something else.
  template <class T>
  static T get(cef_value_t* c) {
    // Works on a copy taken under the lock; a wrong type gives T{}, e.g. get_int on a string value
    // returns 0 and get_string on an int returns NULL.
    const ValueData data = self(c)->data();
    const T* value = std::get_if<T>(&data);
    return value != nullptr ? *value : T{};
  }

  static int CEF_CALLBACK is_valid(cef_value_t* c) {
    self(c);
    return 1;
  }
  static int CEF_CALLBACK is_owned(cef_value_t* c) {
    self(c);
    return 0;
  }
  static int CEF_CALLBACK is_read_only(cef_value_t* c) { return self(c)->read_only_ ? 1 : 0; }
  static int CEF_CALLBACK is_same(cef_value_t* c, cef_value_t* that) {
    Ref<Value> other = adopt_from_host<Value>(that);
    return other.get() == self(c) ? 1 : 0;
  }
  static int CEF_CALLBACK is_equal(cef_value_t* c, cef_value_t* that) {
    Ref<Value> other = adopt_from_host<Value>(that);
    // Equal only with the same alternative and value, so int 1 and double 1.0 differ, as do bool
    // true and int 1.
    return other && other->data() == self(c)->data() ? 1 : 0;
  }
  static cef_value_t* CEF_CALLBACK copy(cef_value_t* c) {
    // The copy gets the data as it is at this moment; later sets on either value do not affect the
    // other.
    return to_host(make<Value>(self(c)->data()));
  }
  static cef_value_type_t CEF_CALLBACK get_type(cef_value_t* c) { return type_of(self(c)->data()); }
  static int CEF_CALLBACK get_bool(cef_value_t* c) { return get<bool>(c) ? 1 : 0; }
  static int CEF_CALLBACK get_int(cef_value_t* c) { return get<int>(c); }
  static double CEF_CALLBACK get_double(cef_value_t* c) { return get<double>(c); }
  static cef_string_userfree_t CEF_CALLBACK get_string(cef_value_t* c) {
    return make_userfree(get<std::string>(c));
  }
  static int CEF_CALLBACK set_null(cef_value_t* c) { return self(c)->set(std::monostate{}); }
  static int CEF_CALLBACK set_bool(cef_value_t* c, int value) { return self(c)->set(value != 0); }
  static int CEF_CALLBACK set_int(cef_value_t* c, int value) { return self(c)->set(value); }
  static int CEF_CALLBACK set_double(cef_value_t* c, double value) { return self(c)->set(value); }
  static int CEF_CALLBACK set_string(cef_value_t* c, const cef_string_t* value) {
    // Stored as UTF-8 and converted back to UTF-16 by get_string.
    return self(c)->set(to_utf8(value));
  }
};

Value::Value(ValueData data, bool read_only)
    : Object(kKind, &c_), read_only_(read_only), data_(std::move(data)) {
  install_base(&c_.base, sizeof(c_));
  c_.is_valid = &Slots::is_valid;
  c_.is_owned = &Slots::is_owned;
  c_.is_read_only = &Slots::is_read_only;
  c_.is_same = &Slots::is_same;
  c_.is_equal = &Slots::is_equal;
  c_.copy = &Slots::copy;
  c_.get_type = &Slots::get_type;
  c_.get_bool = &Slots::get_bool;
  c_.get_int = &Slots::get_int;
  c_.get_double = &Slots::get_double;
  c_.get_string = &Slots::get_string;
  c_.set_null = &Slots::set_null;
  c_.set_bool = &Slots::set_bool;
  c_.set_int = &Slots::set_int;
  c_.set_double = &Slots::set_double;
  c_.set_string = &Slots::set_string;
}

ValueData Value::data() const {
  std::lock_guard lock(mutex_);
  return data_;
}

int Value::set(ValueData data) {
  // Checked before taking the lock; a refused write is recorded as a fault naming the kind and id,
  // and returns 0.
  if (read_only_) {
    report_fault(fmt::format("write to read-only {} #{}", kind(), id()));
    return 0;
  }
  std::lock_guard lock(mutex_);
  data_ = std::move(data);
  return 1;
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_value_t* cef_value_create(void) {
  using namespace vt::standin;
  if (!may_call("cef_value_create", Allowed::before_initialize_too)) {
    return nullptr;
  }
  return to_host(make<Value>());
}
