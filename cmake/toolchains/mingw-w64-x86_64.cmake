# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads variant), run under Wine.
# The libraries come from the prefix that scripts/bootstrap-windows builds; nothing of the host's
# /usr/include is visible except asio's headers, which the bootstrap copies into that prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vt_triple x86_64-w64-mingw32)
# The win32-threads variant has no std::mutex; name the POSIX one explicitly.
set(CMAKE_C_COMPILER ${_vt_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vt_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vt_triple}-windres)
set(CMAKE_AR ${_vt_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_vt_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{VT_WINDOWS_PREFIX_CACHE})
  set(VT_WINDOWS_CACHE "$ENV{VT_WINDOWS_PREFIX_CACHE}")
else()
  set(VT_WINDOWS_CACHE "/var/cache/vt-windows")
endif()
set(VT_WINDOWS_PREFIX "${VT_WINDOWS_CACHE}/prefix" CACHE PATH "Cross-built libraries")

set(CMAKE_FIND_ROOT_PATH "${VT_WINDOWS_PREFIX}" "/usr/${_vt_triple}")
set(CMAKE_PREFIX_PATH "${VT_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the prefix's .pc files and none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VT_WINDOWS_PREFIX}/lib/pkgconfig:${VT_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: no libstdc++/winpthread DLLs to ship beside it. The libstdc++
# linked is the bootstrap's copy, whose out-of-line std::type_info::operator== (also emitted inline
# in C++23 mode by g++ 12) is weak, so that no duplicate definition needs to be allowed.
set(_vt_link "-static -L${VT_WINDOWS_CACHE}/stdcxx")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_vt_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_vt_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_vt_link}")

# Tests run under Wine in the prefix the bootstrap made; the Wine session around ctest
# (scripts/wine-session) keeps one wineserver up for all of them.
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${VT_WINDOWS_CACHE}/wine" WINEDEBUG=-all wine)
