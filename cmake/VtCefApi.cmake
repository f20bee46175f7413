# The framework's C API: its own headers, from a folder laid out like the framework's binary
# distribution (include/capi/..., include/internal/...). Nothing of them is kept in this
# repository. Target `cef_api` carries the include path and the API version the host is
# written for.

set(VT_CEF_API_VERSION 15101)
set(VT_CEF_ROOT "" CACHE PATH
    "Folder holding the framework's include/ (a binary distribution, or its headers alone)")

if(NOT VT_CEF_ROOT)
  get_filename_component(_vt_cef_beside "${PROJECT_SOURCE_DIR}/../shared/third_party/cef-151.3.17"
                         ABSOLUTE)
  if(EXISTS "${_vt_cef_beside}/include/capi/cef_app_capi.h")
    set(VT_CEF_ROOT "${_vt_cef_beside}" CACHE PATH
        "Folder holding the framework's include/ (a binary distribution, or its headers alone)"
        FORCE)
  else()
    message(FATAL_ERROR
      "The framework's C API headers were not found. Set VT_CEF_ROOT to a folder that holds "
      "include/capi/cef_app_capi.h (a framework binary distribution of version 151, or the "
      "headers alone), e.g. cmake -DVT_CEF_ROOT=/opt/cef_binary_151.3.17 ...; without it the "
      "build looks for ../shared/third_party/cef-151.3.17 beside the checkout.")
  endif()
endif()

if(NOT EXISTS "${VT_CEF_ROOT}/include/capi/cef_app_capi.h")
  message(FATAL_ERROR
    "VT_CEF_ROOT=${VT_CEF_ROOT} holds no include/capi/cef_app_capi.h; point it at the top "
    "folder of a framework binary distribution.")
endif()
file(STRINGS "${VT_CEF_ROOT}/include/cef_api_versions.h" _vt_cef_api_line
     REGEX "#define CEF_API_VERSION_${VT_CEF_API_VERSION} ")
if(NOT _vt_cef_api_line)
  message(FATAL_ERROR
    "The framework headers in ${VT_CEF_ROOT} do not offer API version ${VT_CEF_API_VERSION}, "
    "which the host is written against.")
endif()
file(STRINGS "${VT_CEF_ROOT}/include/cef_version.h" _vt_cef_version_line
     REGEX "#define CEF_VERSION ")
string(REGEX REPLACE "^#define CEF_VERSION \"([^\"]*)\".*" "\\1" VT_CEF_VERSION
       "${_vt_cef_version_line}")
message(STATUS "Framework C API: ${VT_CEF_ROOT} (version ${VT_CEF_VERSION})")

add_library(cef_api INTERFACE)
# The framework's own headers: their warnings are not ours to fix.
target_include_directories(cef_api SYSTEM INTERFACE "${VT_CEF_ROOT}")
# A distribution generates net/base/net_error_list.h into its tree; the bare headers carry an
# empty one under stub/.
if(EXISTS "${VT_CEF_ROOT}/stub")
  target_include_directories(cef_api SYSTEM INTERFACE "${VT_CEF_ROOT}/stub")
endif()
target_compile_definitions(cef_api INTERFACE CEF_API_VERSION=${VT_CEF_API_VERSION})
