# Start-up pieces of vt_cef that stand on their own: launch values and browser-state cleanup.
add_library(vt_cef_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/launch_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/launch_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/browser_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/host_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/log_rotation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/owned_folders.cpp)
target_include_directories(vt_cef_startup PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(vt_cef_startup PUBLIC vt_base vt_os cef_api PRIVATE vt_log fmt::fmt)

vt_add_test(launch_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/launch_values_test.cpp
  LIBS vt_cef_startup vt_log_testing)
vt_add_test(browser_state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/browser_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/log_rotation_test.cpp
  LIBS vt_cef_startup vt_log_testing vt_os)
