/*
 * Keeps a fixed table of three named preferences, each with a default and a current value, in a
 * heap store that is never freed and is guarded by one mutex. Lookups, sets and resets take the
 * lock and search the table by name. The typed getters read through preference(), so each takes
 * the lock once. set_preference accepts only the type that the entry's default was built with.
 */
#include "preferences.h"

#include <array>
#include <mutex>

namespace vt::standin {
namespace {

struct Preference {
  std::string_view name;
  // The variant index of this value fixes the one type set_preference accepts for the entry.
  ValueData default_value;
  ValueData value;
};

// What the values mean (DevTools availability, download restrictions) is Chrome's.
constexpr int kDevToolsDisallowed = 2;
constexpr int kAllDownloadsBlocked = 3;

struct Store {
  std::mutex mutex;
  std::array<Preference, 3> preferences{{
      {"printing.enabled", true, true},
      {"devtools.availability", 0, 0},
      {"download_restrictions", 0, 0},
  }};

  Preference* find(std::string_view name) {
    for (Preference& p : preferences) {
      if (p.name == name) {
        return &p;
      }
    }
    return nullptr;
  }
};

Store& store() {
  // The store is never deleted, so it stays valid during static destruction.
  static auto* instance = new Store;
  return *instance;
}

template <class T>
T value_of(std::string_view name) {
  const std::optional<ValueData> value = preference(name);
  // A missing name, or a value holding another alternative, yields T{}, which is false for bool
  // and 0 for int.
  return value && std::holds_alternative<T>(*value) ? std::get<T>(*value) : T{};
}

}  // namespace

bool has_preference(std::string_view name) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.find(name) != nullptr;
}

std::optional<ValueData> preference(std::string_view name) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  const Preference* p = s.find(name);
  return p != nullptr ? std::optional<ValueData>(p->value) : std::nullopt;
}

vt::expected<void, std::string> set_preference(std::string_view name,
                                               std::optional<ValueData> value) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  Preference* p = s.find(name);
  if (p == nullptr) {
    return vt::unexpected(std::string("Trying to modify an unregistered preference"));
  }
  // nullopt restores the default rather than removing the entry.
  if (!value) {
    p->value = p->default_value;
    return {};
  }
  // Only the variant indices are compared, so setting devtools.availability to a bool fails here
  // and keeps the old value.
  if (value->index() != p->default_value.index()) {
    return vt::unexpected(std::string("Trying to set a preference of the wrong type"));
  }
  p->value = std::move(*value);
  return {};
}

bool printing_enabled() {
  return value_of<bool>("printing.enabled");
}

bool devtools_disallowed() {
  return value_of<int>("devtools.availability") == kDevToolsDisallowed;
}

bool downloads_blocked() {
  return value_of<int>("download_restrictions") == kAllDownloadsBlocked;
}

void reset_preferences() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  for (Preference& p : s.preferences) {
    p.value = p.default_value;
  }
}

}  // namespace vt::standin
