// One function of a shared module that is loaded on its first use and kept for the process's
// life, for code that only some runs need (and whose libraries only those runs should map).
// POSIX only.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "base/expected.h"

namespace vt {

class ModuleEntry {
 public:
  // `locate` gives the module's path; `what` names the module in errors ("HTTP client").
  using Locate = vt::expected<std::filesystem::path, std::string> (*)();

  ModuleEntry(Locate locate, const char* symbol, std::string what)
      : locate_(locate), symbol_(symbol), what_(std::move(what)) {}

  // The entry's address; the first call loads the module, later ones answer as it did.
  vt::expected<void*, std::string> get() {
    std::call_once(once_, [this] { entry_ = load(); });
    return entry_;
  }

 private:
  vt::expected<void*, std::string> load() const {
    auto path = locate_();
    if (!path)
      return vt::unexpected(std::move(path).error());
    // Never closed: the entry must stay valid while anything may still call it.
    void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      return vt::unexpected("cannot load the " + what_ + ": " + dlerror());
    void* entry = dlsym(module, symbol_);
    if (entry == nullptr)
      return vt::unexpected("the " + what_ + " module has no " + symbol_);
    return entry;
  }

  Locate locate_;
  const char* symbol_;
  std::string what_;
  std::once_flag once_;
  vt::expected<void*, std::string> entry_ = vt::unexpected(std::string("not loaded"));
};

}  // namespace vt
