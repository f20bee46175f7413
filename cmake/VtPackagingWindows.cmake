# The Windows release zip (CPack ZIP): vt_cef.exe, the framework library beside it, the setup
# program an installer runs once, the example configuration and the integrators' README.
# `scripts/package --windows` builds it from the windows-release preset.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(_vt_pkg "${PROJECT_SOURCE_DIR}/packaging")

install(TARGETS vt_cef vt_cef_setup RUNTIME DESTINATION . COMPONENT host)
install(TARGETS cef_standin RUNTIME DESTINATION . COMPONENT host)
install(FILES "${_vt_pkg}/config.json.example" DESTINATION . COMPONENT host)
configure_file("${_vt_pkg}/windows/README.txt" "${PROJECT_BINARY_DIR}/packaging/README.txt"
               @ONLY NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/packaging/README.txt" DESTINATION . COMPONENT host)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vt-cef)
set(CPACK_PACKAGE_VENDOR "vantorine")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "vt-cef-${PROJECT_VERSION}-windows-x64")
set(CPACK_COMPONENTS_ALL host)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
