# The browser client's handler pieces (result pipe, ...), included from this directory's
# CMakeLists.txt. Paths are relative to this file so the include site does not matter.
add_library(vt_cef_handler STATIC "${CMAKE_CURRENT_LIST_DIR}/src/handler/result_pipe.cpp")
target_include_directories(vt_cef_handler PUBLIC "${CMAKE_CURRENT_LIST_DIR}/src")
target_link_libraries(vt_cef_handler PUBLIC vt_base vt_os vt_result_frame)

vt_add_test(vt_cef_handler_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/src/handler/tests/result_pipe_test.cpp"
  LIBS vt_cef_handler)

# The browser client over the framework: client state, result slot, control-pipe watcher,
# handlers, and the UI tasks that close the browsers (with the string helpers they use).
if(TARGET cef_standin AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/src/sysd/CMakeLists.txt")
  set(_vt_handler_dir "${CMAKE_CURRENT_LIST_DIR}/src/handler")
  target_sources(vt_cef_handler PRIVATE
    "${_vt_handler_dir}/client.cpp"
    "${_vt_handler_dir}/client_state.cpp"
    "${_vt_handler_dir}/close_browsers.cpp"
    "${_vt_handler_dir}/completion.cpp"
    "${_vt_handler_dir}/control_pipe.cpp"
    "${_vt_handler_dir}/life_span_handler.cpp"
    "${_vt_handler_dir}/lock_rank.cpp"
    "${_vt_handler_dir}/request_handler.cpp"
    "${_vt_handler_dir}/resource_request_handler.cpp"
    "${_vt_handler_dir}/result_slot.cpp"
    "${_vt_handler_dir}/sign_in_timeline.cpp"
    "${_vt_handler_dir}/token_check.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/src/framework_gate.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/src/ui_tasks.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/src/cef_util/cef_string.cpp")
  # The daemon client's target is defined after this file is included; naming it is enough.
  target_link_libraries(vt_cef_handler
    PUBLIC cef_standin vt_cef_sysd
    PRIVATE vt_log vt_reporting fmt::fmt)

  # Against the gRPC C++ test daemon, which the Windows cross build does not have.
  if(TARGET vt_grpc_testing)
  vt_add_test(vt_cef_client_test
    SOURCES
      "${_vt_handler_dir}/tests/client_state_test.cpp"
      "${_vt_handler_dir}/tests/client_test.cpp"
      "${_vt_handler_dir}/tests/completion_test.cpp"
      "${_vt_handler_dir}/tests/control_pipe_test.cpp"
      "${_vt_handler_dir}/tests/race_test.cpp"
      "${_vt_handler_dir}/tests/test_daemon.cpp"
      "${_vt_handler_dir}/tests/test_doubles.cpp"
      "${_vt_handler_dir}/tests/ui_tasks_test.cpp"
    LIBS vt_cef_handler vt_log_testing vt_result_frame vt_grpc_testing vt_sys_auth_proto)
  endif()
endif()
