option(VT_WERROR "Treat warnings as errors" OFF)
option(VT_BUILD_TESTS "Build tests, the development daemon and the credential-provider simulator" ON)
option(VT_BUILD_BENCHMARKS "Build benchmarks" ON)
option(VT_FUZZ "Build libFuzzer targets (clang only)" OFF)
set(VT_SANITIZE "" CACHE STRING "Sanitizers: '', 'address;undefined' or 'thread'")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wimplicit-fallthrough
                      -Wno-missing-field-initializers
                      $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  if(VT_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(VT_SANITIZE)
  list(JOIN VT_SANITIZE "," _vt_sanitizers)
  add_compile_options(-fsanitize=${_vt_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_vt_sanitizers})
endif()

if(VT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VT_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
