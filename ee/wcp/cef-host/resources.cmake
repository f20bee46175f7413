# vt_cef.exe's Windows resources: the message table its event source points at (texts built by
# windmc), the version information carrying the product version, the application manifest and
# the icon.
enable_language(RC)

set(_vt_res_dir "${CMAKE_CURRENT_BINARY_DIR}/resources")
file(MAKE_DIRECTORY "${_vt_res_dir}")

# windmc keeps the source's line ends in the texts, and each event text must end in CR LF;
# the source is kept with LF line ends and given CR LF here.
set(_vt_mc_source "${CMAKE_CURRENT_SOURCE_DIR}/resources/event_messages.mc")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vt_mc_source}")
file(READ "${_vt_mc_source}" _vt_mc_text)
string(REPLACE "\r\n" "\n" _vt_mc_text "${_vt_mc_text}")
string(REPLACE "\n" "\r\n" _vt_mc_text "${_vt_mc_text}")
file(WRITE "${_vt_res_dir}/event_messages.mc" "${_vt_mc_text}")

if(NOT VT_WINDMC)
  # Beside windres, with the same target prefix.
  string(REGEX REPLACE "windres$" "windmc" _vt_windmc_guess "${CMAKE_RC_COMPILER}")
  find_program(VT_WINDMC NAMES "${_vt_windmc_guess}" x86_64-w64-mingw32-windmc windmc REQUIRED)
endif()
add_custom_command(
  OUTPUT "${_vt_res_dir}/event_messages.rc" "${_vt_res_dir}/MSG00409.bin"
  COMMAND "${VT_WINDMC}" -r "${_vt_res_dir}" -h "${_vt_res_dir}" "${_vt_res_dir}/event_messages.mc"
  DEPENDS "${_vt_res_dir}/event_messages.mc"
  COMMENT "Building the event message table"
  VERBATIM)

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/resources/vt_cef.rc.in" "${_vt_res_dir}/vt_cef.rc" @ONLY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/resources/vt_cef.manifest.in"
               "${_vt_res_dir}/vt_cef.manifest" @ONLY)
set_source_files_properties("${_vt_res_dir}/vt_cef.rc" PROPERTIES
  OBJECT_DEPENDS "${_vt_res_dir}/event_messages.rc;${_vt_res_dir}/MSG00409.bin;${_vt_res_dir}/vt_cef.manifest;${CMAKE_CURRENT_SOURCE_DIR}/resources/vt_cef.ico")
target_sources(vt_cef PRIVATE "${_vt_res_dir}/vt_cef.rc")
target_include_directories(vt_cef PRIVATE "${_vt_res_dir}")

# Built beside vt_cef.exe, which it reads as a data file.
vt_add_test(vt_cef_resources_test SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/resources_test.cpp"
  LIBS version)
if(TARGET vt_cef_resources_test)
  add_dependencies(vt_cef_resources_test vt_cef)
  target_compile_definitions(vt_cef_resources_test PRIVATE
    VT_PRODUCT_VERSION="${VT_PRODUCT_VERSION}"
    VT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VT_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VT_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endif()

# The link as the product has it: the host binds to the framework's C API only.
if(VT_BUILD_TESTS)
  add_test(NAME vt_cef_imports
           COMMAND "${PROJECT_SOURCE_DIR}/tests/windows/check_imports.sh" "${CMAKE_OBJDUMP}"
                   $<TARGET_FILE:vt_cef> $<TARGET_FILE:cef_standin>)
endif()
