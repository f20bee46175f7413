// The framework's process singleton: one running app per cache root. The root is a folder, not
// a text: every spelling of it (a symbolic link, a trailing separator) is the same root. A lock
// on a file inside it is held while the app runs and goes with the process however it ends; a
// relaunch on the same root hands its launch to the running app over a local channel and ends
// early.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.h"
#include "relaunch_message.h"

namespace vt::standin {

// This process holds the root. Destroying it stops listening and lets the root go.
class ProcessSingleton {
 public:
  ProcessSingleton() = default;
  ProcessSingleton(const ProcessSingleton&) = delete;
  ProcessSingleton& operator=(const ProcessSingleton&) = delete;
  virtual ~ProcessSingleton() = default;

  // From now on each relaunch goes to `on_relaunch`, on a thread of the singleton's; those
  // that came earlier waited for this.
  virtual void serve(std::function<void(RelaunchMessage)> on_relaunch) = 0;
};

// The app already running on the root took the launch.
struct HandedToRunningApp {};

// How long a relaunch keeps trying while the holder starts or lets go, and how long one side
// of a connection waits for the other; both halves of the platform code use them.
inline constexpr std::chrono::seconds kClaimPatience{10};
inline constexpr std::chrono::milliseconds kRetryPause{10};
inline constexpr std::chrono::seconds kPeerPatience{5};

using SingletonClaim = std::variant<std::unique_ptr<ProcessSingleton>, HandedToRunningApp>;

// The two answers, each made in place: moving the variant into the result makes g++ 12 warn
// (maybe-uninitialized) under the sanitizers.
inline vt::expected<SingletonClaim, std::string> held_here(
    std::unique_ptr<ProcessSingleton> singleton) {
  return vt::expected<SingletonClaim, std::string>(std::in_place, std::in_place_index<0>,
                                                   std::move(singleton));
}
inline vt::expected<SingletonClaim, std::string> handed_to_running_app() {
  return vt::expected<SingletonClaim, std::string>(std::in_place, std::in_place_index<1>);
}

// Takes `root` (made if missing) for this process, or hands `launch` to the process that has
// it. An error text when neither works: the folder cannot be used, or its holder takes no
// launch in time.
vt::expected<SingletonClaim, std::string> claim_process_singleton(const std::filesystem::path& root,
                                                                  const RelaunchMessage& launch);

// The folder the singleton guards for these settings (UTF-8): root_cache_path, else
// cache_path, as the framework defaults the one to the other. Nothing when both are empty: the
// framework's own default folder is not modelled.
std::optional<std::filesystem::path> singleton_root(std::string_view root_cache_path,
                                                    std::string_view cache_path);

// A path as UTF-8 text, on every platform.
std::string path_text(const std::filesystem::path& path);

// The lock file's name inside the root.
inline constexpr std::string_view kSingletonLockName = "vt-standin-singleton.lock";

}  // namespace vt::standin
