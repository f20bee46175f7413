/*
 * Keeps one process-wide registry, from C structure address to Object, together with the id
 * counter and the current cycle number, all behind one mutex. Each Object registers in its
 * constructor and unregisters in its destructor. The shared base slots set by install_base look
 * the object up there on every add_ref or release. Two counters are kept per object: total_refs_
 * counts every reference and decides when the object is destroyed, while host_refs_ counts the
 * host's references and catches over-release and unheld arguments. Snapshots sorted by id feed the
 * live and host-held object lists.
 */
#include "object.h"

#include <fmt/core.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "api_rules.h"

namespace vt::standin {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<const void*, Object*> objects;
  // Ids start at 1 and are never reused within the process.
  std::uint64_t next_id = 1;
  // 0 while no cycle is running; begin_context sets a new number.
  std::uint64_t context = 0;
  std::uint64_t contexts_begun = 0;
};

// Never destroyed: objects the host leaks may be released during static destruction.
Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

std::uint64_t register_object(const void* c_struct, Object* object) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A second registration at the same address replaces the earlier entry.
  r.objects[c_struct] = object;
  return r.next_id++;
}

}  // namespace

struct BaseSlots {
  // An empty expected kind makes the fault message say "an object".
  static Object* self(cef_base_ref_counted_t* base) { return find_object(base, {}); }
  static void CEF_CALLBACK add_ref(cef_base_ref_counted_t* base) { self(base)->add_host_ref(); }
  static int CEF_CALLBACK release(cef_base_ref_counted_t* base) {
    // Answers 1 only when this release destroyed the object.
    return self(base)->release_host_ref() ? 1 : 0;
  }
  static int CEF_CALLBACK has_one_ref(cef_base_ref_counted_t* base) {
    // Own and host references are counted together here.
    return self(base)->total_refs() == 1 ? 1 : 0;
  }
  static int CEF_CALLBACK has_at_least_one_ref(cef_base_ref_counted_t* base) {
    return self(base)->total_refs() >= 1 ? 1 : 0;
  }
};

// The object is registered before the derived constructor has filled its C structure.
Object::Object(std::string_view kind, const void* c_struct)
    : kind_(kind),
      c_struct_(c_struct),
      id_(register_object(c_struct, this)),
      context_(current_context()) {}

Object::~Object() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.objects.erase(c_struct_);
}

void Object::install_base(cef_base_ref_counted_t* base, std::size_t size) {
  base->size = size;
  base->add_ref = &BaseSlots::add_ref;
  base->release = &BaseSlots::release;
  base->has_one_ref = &BaseSlots::has_one_ref;
  base->has_at_least_one_ref = &BaseSlots::has_at_least_one_ref;
}

void Object::add_own_ref() {
  total_refs_.fetch_add(1, std::memory_order_relaxed);
}

bool Object::try_add_own_ref() {
  int count = total_refs_.load(std::memory_order_relaxed);
  // Retries after a spurious failure or a concurrent change, and stops at 0, so an object whose
  // last reference is gone is never revived.
  while (count > 0 &&
         !total_refs_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
  }
  return count > 0;
}

void Object::release_own_ref() {
  // fetch_sub returns the old value, so subtracting 1 gives what is left: 1 becomes 0 and deletes
  // the object.
  destroy_if_unreferenced(total_refs_.fetch_sub(1, std::memory_order_acq_rel) - 1);
}

void Object::add_host_ref() {
  host_refs_.fetch_add(1, std::memory_order_relaxed);
  total_refs_.fetch_add(1, std::memory_order_relaxed);
}

void Object::convert_host_ref_to_own() {
  int held = host_refs_.load(std::memory_order_relaxed);
  // The decrement never takes the host count below 0; `held` ends at the value seen before a
  // successful decrement.
  while (held > 0 && !host_refs_.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) {
  }
  if (held <= 0) {
    // The host passed an object it holds no reference to: take one so the books balance.
    report_fault(fmt::format("{} #{} passed as an argument without a reference", kind_, id_));
    add_own_ref();
  }
}

bool Object::release_host_ref() {
  int held = host_refs_.load(std::memory_order_relaxed);
  while (held > 0 && !host_refs_.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) {
  }
  if (held <= 0) {
    report_fault(fmt::format("{} #{} released more often than the host held it", kind_, id_));
    return false;
  }
  // Both counts drop together; the object may be deleted next, so only the local `remaining` is
  // used afterwards.
  const int remaining = total_refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  destroy_if_unreferenced(remaining);
  return remaining == 0;
}

void Object::destroy_if_unreferenced(int remaining) {
  if (remaining == 0) {
    // delete runs the derived destructor and then ~Object, which removes the registry entry.
    delete this;
  } else if (remaining < 0) {
    // A negative count means there were more releases than references.
    fatal_fault(fmt::format("{} #{} reference count below zero", kind_, id_));
  }
}

Object* find_object(const void* c_struct, std::string_view expected_kind) {
  auto& r = registry();
  Object* object = nullptr;
  {
    std::lock_guard lock(r.mutex);
    // The mutex is held only for the lookup; may_call_slot runs after it is released.
    auto it = r.objects.find(c_struct);
    if (it != r.objects.end()) {
      object = it->second;
    }
  }
  if (object != nullptr) {
    may_call_slot(object->kind(), object->id());
    return object;
  }
  fatal_fault(fmt::format("call on {} at {}, which is not a live stand-in object",
                          expected_kind.empty() ? "an object" : expected_kind, c_struct));
}

std::string fmt_wrong_kind(const void* c_struct, std::string_view expected_kind) {
  return fmt::format("object at {} is not a {}", c_struct, expected_kind);
}

std::uint64_t current_context() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.context;
}

void begin_context() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Cycle numbers count up from 1, so no later cycle reuses an earlier number and 0 can mean "no
  // cycle".
  r.context = ++r.contexts_begun;
}

void end_context() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.context = 0;
}

std::vector<LiveObject> snapshot_live_objects() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<LiveObject> out;
  out.reserve(r.objects.size());
  for (const auto& [address, object] : r.objects) {
    out.push_back(LiveObject{object->id(), std::string(object->kind()), object->host_refs(),
                             object->context()});
  }
  // The unordered map has no useful order; sorting by id lists objects in creation order.
  std::sort(out.begin(), out.end(),
            [](const LiveObject& a, const LiveObject& b) { return a.id < b.id; });
  return out;
}

std::vector<LiveObject> live_objects() {
  return snapshot_live_objects();
}

std::vector<LiveObject> host_held_objects() {
  auto all = snapshot_live_objects();
  // Keeps only objects the host still holds at least one reference to.
  std::erase_if(all, [](const LiveObject& o) { return o.host_refs <= 0; });
  return all;
}

}  // namespace vt::standin
