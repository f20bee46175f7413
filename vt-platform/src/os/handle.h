// Pipe handles as the host receives them: numbers it inherited, owned or borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "base/expected.h"
#include "base/scoped_handle.h"

namespace vt::os {

// A Windows HANDLE value or a POSIX file descriptor, widened to 64 bits.
using NativeHandle = std::uint64_t;

// Never names an open handle on either system (INVALID_HANDLE_VALUE, or fd -1).
inline constexpr NativeHandle INVALID_NATIVE_HANDLE = ~NativeHandle{0};

// Whether `handle` can name an open handle at all; says nothing about it being open.
bool is_valid_handle(NativeHandle handle) noexcept;

// Closes `handle` once. Closing an invalid value is an error (bad file descriptor).
std::error_code close_handle(NativeHandle handle) noexcept;

// One read of at most buffer.size() bytes. A writer that closed its end reads as 0 bytes; an
// interrupted read surfaces as std::errc::interrupted and may be retried.
vt::expected<std::size_t, std::error_code> read_some(NativeHandle handle,
                                                     std::span<std::byte> buffer) noexcept;

// One write of at most bytes.size() bytes; returns how many went out. A reader that closed its
// end gives std::errc::broken_pipe (never a signal).
vt::expected<std::size_t, std::error_code> write_some(NativeHandle handle,
                                                      std::span<const std::byte> bytes) noexcept;

// What the program does with a handle it inherited.
enum class HandleUse : std::uint8_t { write, read };

// What a handle number the process inherited turns out to name, for one use.
enum class HandleKind : std::uint8_t {
  not_open,        // nothing (closed, or never inherited)
  pipe_or_socket,  // a pipe end or connected socket open for the use: what a credential
                   // provider hands over
  other,           // a file, a terminal, a device
  wrong_access,    // a pipe or socket not open for the use: the read end where a write is
                   // needed, or (POSIX) a descriptor of a path only (O_PATH)
  not_connected,   // a socket without a peer (POSIX; Windows sees its sockets as pipes)
};
HandleKind inspect_handle(NativeHandle handle, HandleUse use) noexcept;

// Whether two handle numbers name the same handle. On Windows the system ignores the two low
// bits of a handle value, so 4 and 5 are one handle.
bool same_handle(NativeHandle a, NativeHandle b) noexcept;

// Whether two handle numbers reach one object, under the same number or not: a duplicated
// descriptor or handle, and on POSIX also the other end of the same pipe (both ends are one
// inode). Windows (from Windows 10, CompareObjectHandles) knows only the same end under two
// handles; before Windows 10 this is same_handle.
bool same_object(NativeHandle a, NativeHandle b) noexcept;

// Whether `handle` is one of this process's standard streams (0, 1, 2; on Windows the handles
// GetStdHandle answers).
bool is_standard_stream(NativeHandle handle) noexcept;

// Keeps `handle` out of every process started from now on (POSIX close-on-exec; the inherit
// flag on Windows).
std::error_code make_non_inheritable(NativeHandle handle) noexcept;

// Waits until `handle` takes a write again: for a non-blocking pipe that was full
// (std::errc::resource_unavailable_try_again). Returns at once where writes block anyway.
std::error_code wait_writable(NativeHandle handle) noexcept;

// Waits until `handle` has something for a read: data, the writer's end, or an error the read
// will report. For a non-blocking pipe that is empty for now
// (std::errc::resource_unavailable_try_again); interrupted waits are repeated. On Windows, where
// only a pipe in the no-wait mode reads that way, it puts the pipe back in the waiting mode
// instead, so that the next read waits: for the pipe's one reader only.
std::error_code wait_readable(NativeHandle handle) noexcept;

struct NativeHandleTraits {
  using Value = NativeHandle;
  static constexpr NativeHandle invalid() noexcept { return INVALID_NATIVE_HANDLE; }
  static bool is_valid(NativeHandle handle) noexcept { return is_valid_handle(handle); }
  static std::error_code close(NativeHandle handle) noexcept { return close_handle(handle); }
};

// Sole owner of one handle number: closes it in the destructor. Move-only.
using OwnedHandle = vt::ScopedHandle<NativeHandleTraits>;

}  // namespace vt::os
