// A crash report as the POSIX crash handler writes it, for tests that send one.
#pragma once

#include <string_view>

namespace vt::platform::testing {

inline constexpr std::string_view SAMPLE_CRASH_REPORT =
    "vt-report 1\nrelease: vt-cef@1.2.3-abc\nprocess: browser\nplatform: linux\n"
    "build_id: 00ff\ntime: 1765684800\npid: 42\ntid: 43\nsignal: 11 SIGSEGV\ncode: 1\n"
    "address: 0x0\n"
    "frame: 0x5585dd231b05 /usr/libexec/vantorine/vt_cef 0x8b05\n"
    "frame: 0x5585dd231c3d /usr/libexec/vantorine/vt_cef 0x8c3d\n"
    "frame: 0x7f9e9544524a /usr/lib/x86_64-linux-gnu/libc.so.6 0x2724a\n";

}  // namespace vt::platform::testing
