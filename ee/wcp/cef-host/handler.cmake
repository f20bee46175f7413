# The browser client's handler pieces (result pipe, ...), included from this directory's
# CMakeLists.txt. Paths are relative to this file so the include site does not matter.
add_library(vt_cef_handler STATIC "${CMAKE_CURRENT_LIST_DIR}/src/handler/result_pipe.cpp")
target_include_directories(vt_cef_handler PUBLIC "${CMAKE_CURRENT_LIST_DIR}/src")
target_link_libraries(vt_cef_handler PUBLIC vt_base vt_os vt_result_frame)

vt_add_test(vt_cef_handler_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/src/handler/tests/result_pipe_test.cpp"
  LIBS vt_cef_handler)
