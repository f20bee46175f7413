// cef_command_line_t.
#pragma once

#include <atomic>
#include <mutex>

#include "include/capi/cef_command_line_capi.h"

#include "command_line_data.h"
#include "object.h"

namespace vt::standin {

class CommandLine final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_command_line_t";

  explicit CommandLine(CommandLineData data = {}, bool read_only = false);

  cef_command_line_t* c() { return &c_; }
  CommandLineData data() const;
  // The browser process's command line turns read-only once the host has seen it.
  void set_read_only() { read_only_.store(true); }

 private:
  struct Slots;
  ~CommandLine() override = default;
  // Runs `change` unless the command line is read-only (then a fault).
  template <class F>
  void mutate(F&& change);

  cef_command_line_t c_{};
  std::atomic<bool> read_only_;
  mutable std::mutex mutex_;
  CommandLineData data_;
};

}  // namespace vt::standin
