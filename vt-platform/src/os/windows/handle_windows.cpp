#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include "os/handle.h"

namespace vt::os {
namespace {

HANDLE as_handle(NativeHandle handle) noexcept {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

std::error_code last_error() noexcept {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// One ReadFile/WriteFile moves at most a DWORD's worth.
DWORD clamp_size(std::size_t size) noexcept {
  return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
}

}  // namespace

bool is_valid_handle(NativeHandle handle) noexcept {
  return handle != 0 && handle != INVALID_NATIVE_HANDLE;
}

std::error_code close_handle(NativeHandle handle) noexcept {
  if (!is_valid_handle(handle))
    return {ERROR_INVALID_HANDLE, std::system_category()};
  if (!::CloseHandle(as_handle(handle)))
    return last_error();
  return {};
}

vt::expected<std::size_t, std::error_code> read_some(NativeHandle handle,
                                                     std::span<std::byte> buffer) noexcept {
  if (!is_valid_handle(handle)) {
    return vt::unexpected(std::error_code(ERROR_INVALID_HANDLE, std::system_category()));
  }
  DWORD count = 0;
  if (!::ReadFile(as_handle(handle), buffer.data(), clamp_size(buffer.size()), &count, nullptr)) {
    const DWORD error = ::GetLastError();
    // The writer closing its end of an anonymous pipe is the end of the data.
    if (error == ERROR_BROKEN_PIPE)
      return std::size_t{0};
    if (error == ERROR_OPERATION_ABORTED) {
      return vt::unexpected(std::make_error_code(std::errc::operation_canceled));
    }
    // A pipe in the no-wait mode with nothing in it yet (the C library would call it EPIPE).
    if (error == ERROR_NO_DATA)
      return vt::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    return vt::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
  }
  return static_cast<std::size_t>(count);
}

vt::expected<std::size_t, std::error_code> write_some(NativeHandle handle,
                                                      std::span<const std::byte> bytes) noexcept {
  if (!is_valid_handle(handle)) {
    return vt::unexpected(std::error_code(ERROR_INVALID_HANDLE, std::system_category()));
  }
  DWORD count = 0;
  if (!::WriteFile(as_handle(handle), bytes.data(), clamp_size(bytes.size()), &count, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
      return vt::unexpected(std::make_error_code(std::errc::broken_pipe));
    }
    return vt::unexpected(last_error());
  }
  return static_cast<std::size_t>(count);
}

HandleKind inspect_handle(NativeHandle handle, HandleUse use) noexcept {
  // Handles an inherited handle can be are 32-bit values; a wider number is nobody's handle,
  // whatever the system would make of its low half.
  if (handle > 0xFFFF'FFFFu)
    return HandleKind::not_open;
  DWORD flags = 0;
  if (!is_valid_handle(handle) || !::GetHandleInformation(as_handle(handle), &flags))
    return HandleKind::not_open;
  // Anonymous and named pipes, and sockets, are all of the pipe type.
  if (::GetFileType(as_handle(handle)) != FILE_TYPE_PIPE)
    return HandleKind::other;
  // The rights the handle was opened with, as the object manager granted them: the one sound
  // answer. A zero-byte write would put an empty message into a message-mode pipe, and a
  // zero-byte read can wait for data. A system that will not say lets the handle pass.
  PUBLIC_OBJECT_BASIC_INFORMATION basic{};
  ULONG length = 0;
  if (NT_SUCCESS(::NtQueryObject(as_handle(handle), ObjectBasicInformation, &basic, sizeof basic,
                                 &length))) {
    const ACCESS_MASK needed = use == HandleUse::write ? FILE_WRITE_DATA : FILE_READ_DATA;
    if ((basic.GrantedAccess & needed) == 0)
      return HandleKind::wrong_access;
  }
  return HandleKind::pipe_or_socket;
}

bool same_handle(NativeHandle a, NativeHandle b) noexcept {
  constexpr NativeHandle TAG_BITS = 3;
  return (a & ~TAG_BITS) == (b & ~TAG_BITS);
}

bool same_object(NativeHandle a, NativeHandle b) noexcept {
  if (same_handle(a, b))
    return true;
  // Windows 10 and later; our headers declare it, the import libraries may not.
  using CompareObjects = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const CompareObjects compare = [] {
    const HMODULE kernelbase = ::GetModuleHandleW(L"kernelbase.dll");
    const FARPROC found =
        kernelbase != nullptr ? ::GetProcAddress(kernelbase, "CompareObjectHandles") : nullptr;
    return reinterpret_cast<CompareObjects>(reinterpret_cast<void (*)()>(found));
  }();
  return compare != nullptr && compare(as_handle(a), as_handle(b)) != FALSE;
}

bool is_standard_stream(NativeHandle handle) noexcept {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE standard = ::GetStdHandle(stream);
    if (standard != nullptr && standard != INVALID_HANDLE_VALUE &&
        same_handle(reinterpret_cast<std::uintptr_t>(standard), handle))
      return true;
  }
  return false;
}

std::error_code make_non_inheritable(NativeHandle handle) noexcept {
  if (!::SetHandleInformation(as_handle(handle), HANDLE_FLAG_INHERIT, 0))
    return last_error();
  return {};
}

std::error_code wait_writable(NativeHandle /*handle*/) noexcept {
  // The pipes a credential provider hands over block on write.
  return {};
}

std::error_code wait_readable(NativeHandle handle) noexcept {
  // Only a pipe in the no-wait mode (PIPE_NOWAIT, kept for LAN Manager) has a read that does not
  // wait; there is nothing to wait on but the read itself, so the pipe is put back in the
  // waiting mode, its read mode kept. Its writer's end has a mode of its own.
  DWORD state = 0;
  if (!::GetNamedPipeHandleState(as_handle(handle), &state, nullptr, nullptr, nullptr, nullptr, 0))
    return last_error();
  if ((state & PIPE_NOWAIT) == 0)
    return {};
  DWORD mode = (state & PIPE_READMODE_MESSAGE) | PIPE_WAIT;
  if (!::SetNamedPipeHandleState(as_handle(handle), &mode, nullptr, nullptr))
    return last_error();
  return {};
}

}  // namespace vt::os
