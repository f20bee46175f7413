// Windows: LockFileEx on the lock file (the system lets it go with the process) and a named
// pipe named from the file's volume and file index, so that every spelling of the root meets
// the same pipe. The file is deleted as its last handle closes. A pipe's default security lets
// only our user, administrators and the system write to it.
#include <fmt/core.h>

#include <array>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "base/windows_handles.h"
#include "process_singleton.h"

namespace vt::standin {
namespace {

namespace fs = std::filesystem;

constexpr auto kPeerPatienceMs = static_cast<DWORD>(
    std::chrono::duration_cast<std::chrono::milliseconds>(kPeerPatience).count());
constexpr DWORD kPipeBuffer = 4096;

std::string last_error_text(std::string_view what) {
  return fmt::format("{}: {}", what,
                     std::system_category().message(static_cast<int>(::GetLastError())));
}

std::wstring pipe_name(const BY_HANDLE_FILE_INFORMATION& file) {
  const std::string name =
      fmt::format(R"(\\.\pipe\vt-standin-singleton-{:08x}-{:08x}{:08x})", file.dwVolumeSerialNumber,
                  file.nFileIndexHigh, file.nFileIndexLow);
  return {name.begin(), name.end()};
}

// One overlapped read or write of all of `size` bytes, given up after the peer's patience or
// once `stop` is signalled.
bool transfer(HANDLE pipe, bool write, char* data, DWORD size, HANDLE stop) {
  UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) {
    return false;
  }
  while (size > 0) {
    OVERLAPPED io{};
    io.hEvent = done.get();
    const BOOL started = write ? ::WriteFile(pipe, data, size, nullptr, &io)
                               : ::ReadFile(pipe, data, size, nullptr, &io);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    const std::array<HANDLE, 2> events{done.get(), stop};
    const DWORD woke =
        ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, events.data(), FALSE, kPeerPatienceMs);
    DWORD moved = 0;
    if (woke != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &io);
      ::GetOverlappedResult(pipe, &io, &moved, TRUE);
      return false;
    }
    if (!::GetOverlappedResult(pipe, &io, &moved, FALSE) || moved == 0) {
      return false;
    }
    data += moved;
    size -= moved;
  }
  return true;
}

// The launch the connected peer sent, acknowledged; nothing from a broken peer.
std::optional<RelaunchMessage> receive_launch(HANDLE pipe, HANDLE stop) {
  std::array<char, kRelaunchHeadSize> head{};
  if (!transfer(pipe, false, head.data(), static_cast<DWORD>(head.size()), stop)) {
    return std::nullopt;
  }
  const auto size = relaunch_body_size(head);
  if (!size) {
    return std::nullopt;
  }
  std::string body(*size, '\0');
  if (!transfer(pipe, false, body.data(), *size, stop)) {
    return std::nullopt;
  }
  auto message = decode_relaunch_body(body);
  char ack = 'k';
  if (message && !transfer(pipe, true, &ack, 1, stop)) {
    return std::nullopt;
  }
  return message;
}

// True once the holder acknowledged the launch.
bool hand_over(const std::wstring& name, const RelaunchMessage& launch) {
  UniqueHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!pipe) {
    return false;  // not there yet, gone, or busy with another relaunch
  }
  std::string frame = encode_relaunch(launch);
  char ack = 0;
  return transfer(pipe.get(), true, frame.data(), static_cast<DWORD>(frame.size()), nullptr) &&
         transfer(pipe.get(), false, &ack, 1, nullptr) && ack == 'k';
}

class WindowsSingleton final : public ProcessSingleton {
 public:
  WindowsSingleton(UniqueHandle lock, UniqueHandle pipe, UniqueHandle stop)
      : lock_(std::move(lock)), pipe_(std::move(pipe)), stop_(std::move(stop)) {}

  ~WindowsSingleton() override {
    if (thread_.joinable()) {
      ::SetEvent(stop_.get());
      thread_.join();
    }
    // The pipe first; closing the file unlocks it and deletes it.
    pipe_.reset();
    lock_.reset();
  }

  void serve(std::function<void(RelaunchMessage)> on_relaunch) override {
    thread_ = std::thread([this, on_relaunch = std::move(on_relaunch)] {
      UniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      while (connected) {
        OVERLAPPED io{};
        io.hEvent = connected.get();
        if (!::ConnectNamedPipe(pipe_.get(), &io)) {
          const DWORD error = ::GetLastError();
          if (error == ERROR_IO_PENDING) {
            const std::array<HANDLE, 2> events{connected.get(), stop_.get()};
            DWORD ignored = 0;
            if (::WaitForMultipleObjects(2, events.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
              ::CancelIoEx(pipe_.get(), &io);
              ::GetOverlappedResult(pipe_.get(), &io, &ignored, TRUE);
              return;
            }
            if (!::GetOverlappedResult(pipe_.get(), &io, &ignored, FALSE)) {
              ::DisconnectNamedPipe(pipe_.get());
              continue;
            }
          } else if (error != ERROR_PIPE_CONNECTED) {
            return;
          }
        }
        auto message = receive_launch(pipe_.get(), stop_.get());
        ::DisconnectNamedPipe(pipe_.get());
        if (message) {
          on_relaunch(std::move(*message));
        }
        if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) {
          return;
        }
      }
    });
  }

 private:
  UniqueHandle lock_;
  UniqueHandle pipe_;
  UniqueHandle stop_;
  std::thread thread_;
};

bool delete_pending(HANDLE file) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof(info)) &&
         info.DeletePending;
}

}  // namespace

vt::expected<SingletonClaim, std::string> claim_process_singleton(const fs::path& root,
                                                                  const RelaunchMessage& launch) {
  std::error_code error;
  fs::create_directories(root, error);
  if (error) {
    return vt::unexpected(fmt::format("cannot make {}: {}", path_text(root), error.message()));
  }
  const fs::path lock_path = root / kSingletonLockName;
  const auto deadline = std::chrono::steady_clock::now() + kClaimPatience;
  while (true) {
    UniqueHandle lock(::CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr));
    if (lock) {
      BY_HANDLE_FILE_INFORMATION file{};
      if (!::GetFileInformationByHandle(lock.get(), &file)) {
        return vt::unexpected(last_error_text(path_text(lock_path)));
      }
      OVERLAPPED whole{};
      if (::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole)) {
        if (!delete_pending(lock.get())) {
          const std::wstring name = pipe_name(file);
          UniqueHandle pipe(::CreateNamedPipeW(
              name.c_str(),
              PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
              kPipeBuffer, kPipeBuffer, 0, nullptr));
          UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
          if (!pipe || !stop) {
            return vt::unexpected(last_error_text("the relaunch pipe"));
          }
          return held_here(std::make_unique<WindowsSingleton>(std::move(lock), std::move(pipe),
                                                              std::move(stop)));
        }
        // The holder let go of a file that goes once the last handle closes: start over.
      } else if (::GetLastError() != ERROR_LOCK_VIOLATION) {
        return vt::unexpected(last_error_text("LockFileEx " + path_text(lock_path)));
      } else if (hand_over(pipe_name(file), launch)) {
        return handed_to_running_app();
      }
    } else if (::GetLastError() != ERROR_ACCESS_DENIED) {
      // Access is denied while the file waits to be deleted; anything else is final.
      return vt::unexpected(last_error_text(path_text(lock_path)));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return vt::unexpected(fmt::format("the app holding {} takes no relaunch", path_text(root)));
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace vt::standin
