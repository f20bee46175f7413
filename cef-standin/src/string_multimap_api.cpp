// The exported string multimap: keys in order (a key may repeat, its values in insertion order),
// as the framework's own, which is a sorted multimap.
#include <iterator>
#include <map>
#include <string>

#include "include/internal/cef_string_multimap.h"

#include "api_rules.h"
#include "standin/export.h"
#include "utf.h"

// std::multimap keeps keys sorted by UTF-16 code unit order, and emplace puts a new entry after
// existing ones with the same key, which keeps each key's values in insertion order.
struct _cef_string_multimap_t {
  std::multimap<std::u16string, std::u16string> entries;
};

namespace {

std::u16string text_of(const cef_string_t* s) {
  // A null string or null text becomes the empty key or value, so such lookups and appends use "".
  return std::u16string(vt::standin::view_of(s));
}

// Entry `index` in key order, or end().
auto entry_at(cef_string_multimap_t map, size_t index) {
  if (index >= map->entries.size()) {
    return map->entries.end();
  }
  // Walks from the start, so reaching entry `index` takes index steps; indices count entries
  // across all keys, e.g. keys a, a, b put b at index 2.
  return std::next(map->entries.begin(), static_cast<std::ptrdiff_t>(index));
}

int copy_out(const std::u16string& text, cef_string_t* out) {
  // Returns 0 for a null `out` or a failed store; a stored copy is owned by `out`.
  return out != nullptr && cef_string_utf16_set(text.data(), text.size(), out, 1) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

VT_STANDIN_API cef_string_multimap_t cef_string_multimap_alloc(void) {
  if (!vt::standin::may_call("cef_string_multimap_alloc",
                             vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  // Starts empty; the caller frees it with cef_string_multimap_free.
  return new _cef_string_multimap_t;
}

VT_STANDIN_API size_t cef_string_multimap_size(cef_string_multimap_t map) {
  if (!vt::standin::may_call("cef_string_multimap_size",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  return map != nullptr ? map->entries.size() : 0;
}

VT_STANDIN_API size_t cef_string_multimap_find_count(cef_string_multimap_t map,
                                                     const cef_string_t* key) {
  if (!vt::standin::may_call("cef_string_multimap_find_count",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  // Counts the values under `key`; a null key counts entries stored under the empty key.
  return map != nullptr ? map->entries.count(text_of(key)) : 0;
}

VT_STANDIN_API int cef_string_multimap_enumerate(cef_string_multimap_t map, const cef_string_t* key,
                                                 size_t value_index, cef_string_t* value) {
  if (!vt::standin::may_call("cef_string_multimap_enumerate",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (map == nullptr) {
    return 0;
  }
  auto [first, last] = map->entries.equal_range(text_of(key));
  // Skips `value_index` entries inside the key's range; e.g. with values x, y, z under the key,
  // value_index 2 ends on z, while 3 runs off the end and returns 0.
  for (; first != last && value_index > 0; ++first, --value_index) {
  }
  return first != last ? copy_out(first->second, value) : 0;
}

VT_STANDIN_API int cef_string_multimap_key(cef_string_multimap_t map, size_t index,
                                           cef_string_t* key) {
  if (!vt::standin::may_call("cef_string_multimap_key",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (map == nullptr) {
    return 0;
  }
  const auto entry = entry_at(map, index);
  // Key and value share the entry index, so key(i) and value(i) describe the same pair.
  return entry != map->entries.end() ? copy_out(entry->first, key) : 0;
}

VT_STANDIN_API int cef_string_multimap_value(cef_string_multimap_t map, size_t index,
                                             cef_string_t* value) {
  if (!vt::standin::may_call("cef_string_multimap_value",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (map == nullptr) {
    return 0;
  }
  const auto entry = entry_at(map, index);
  return entry != map->entries.end() ? copy_out(entry->second, value) : 0;
}

VT_STANDIN_API int cef_string_multimap_append(cef_string_multimap_t map, const cef_string_t* key,
                                              const cef_string_t* value) {
  if (!vt::standin::may_call("cef_string_multimap_append",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (map == nullptr) {
    return 0;
  }
  // Appending never replaces: a repeated key adds another entry, and the call succeeds for any
  // non-null map.
  map->entries.emplace(text_of(key), text_of(value));
  return 1;
}

VT_STANDIN_API void cef_string_multimap_clear(cef_string_multimap_t map) {
  if (!vt::standin::may_call("cef_string_multimap_clear",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (map != nullptr) {
    map->entries.clear();
  }
}

VT_STANDIN_API void cef_string_multimap_free(cef_string_multimap_t map) {
  if (!vt::standin::may_call("cef_string_multimap_free",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  // Frees every entry with the map; a null map is a no-op.
  delete map;
}

}  // extern "C"
