/*
 * Holds the process's chosen engine in an atomic pointer. use_engine sets it and engine() reads
 * it, failing fatally when no engine has been chosen.
 */
#include "engine.h"

#include <fmt/core.h>

#include <atomic>

#include "records.h"

namespace vt::standin {
namespace {

std::atomic<Engine*> g_engine{nullptr};

}  // namespace

Engine& engine() {
  Engine* chosen = g_engine.load();
  if (chosen == nullptr) {
    fatal_fault("a page was loaded before cef_initialize chose an engine");
  }
  return *chosen;
}

void Engine::click(const Ref<Browser>&, std::string selector) {
  // The base click only reports a fault.
  report_fault(fmt::format("the click step ({}) needs an engine that renders pages", selector));
}

void use_engine(Engine& chosen) {
  g_engine.store(&chosen);
}

}  // namespace vt::standin
