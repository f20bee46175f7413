# Install rules and the Debian packages (CPack): vt-cef, the host with the framework library
# beside it, and vt-cef-dev-tools, the development daemon and the credential-provider simulator.
# `scripts/package` builds both from the release preset.
include(GNUInstallDirs)
# Packaging builds only what the packages hold, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(_vt_pkg "${PROJECT_SOURCE_DIR}/packaging")
set(VT_HOST_INSTALL_DIR "${CMAKE_INSTALL_LIBEXECDIR}/vantorine")

# The framework library beside the host (vt_cef finds it through $ORIGIN).
install(TARGETS vt_cef RUNTIME DESTINATION "${VT_HOST_INSTALL_DIR}" COMPONENT host)
install(TARGETS cef_standin LIBRARY DESTINATION "${VT_HOST_INSTALL_DIR}" NAMELINK_SKIP
        COMPONENT host)
install(TARGETS vt_envelope_https LIBRARY DESTINATION "${VT_HOST_INSTALL_DIR}" COMPONENT host)
if(TARGET cef_standin_http)
  install(TARGETS cef_standin_http LIBRARY DESTINATION "${VT_HOST_INSTALL_DIR}" COMPONENT host)
endif()
install(FILES "${_vt_pkg}/config.json.example" DESTINATION /etc/vantorine COMPONENT host)
install(FILES "${_vt_pkg}/linux/vt-cef.tmpfiles" DESTINATION lib/tmpfiles.d RENAME vt-cef.conf
        COMPONENT host)
install(FILES "${_vt_pkg}/linux/vt-cef.logrotate" DESTINATION /etc/logrotate.d RENAME vt-cef
        COMPONENT host)
configure_file("${_vt_pkg}/linux/vt_cef.8" "${PROJECT_BINARY_DIR}/packaging/vt_cef.8" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/vt_cef.8" DESTINATION "${CMAKE_INSTALL_MANDIR}/man8"
        COMPONENT host)

if(TARGET vt-sysd-dev AND TARGET vt-credprov-sim)
  install(TARGETS vt-sysd-dev vt-credprov-sim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
          COMPONENT devtools)
  install(FILES "${_vt_pkg}/linux/vt-sysd-dev.service" "${_vt_pkg}/linux/vt-sysd-dev.socket"
          DESTINATION lib/systemd/system COMPONENT devtools)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vt-cef)
set(CPACK_PACKAGE_VENDOR "vantorine")
set(CPACK_PACKAGE_CONTACT "vantorine sign-in host maintainers <wcp@vantorine.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL host devtools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME vt-cef)
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "web sign-in host of the logon product\n The host the credential provider starts for a web sign-in, and the browser framework library it runs on.")
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA
    "${_vt_pkg}/linux/postinst;${_vt_pkg}/linux/postrm;${_vt_pkg}/linux/conffiles")
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEVTOOLS_PACKAGE_NAME vt-cef-dev-tools)
set(CPACK_DEBIAN_DEVTOOLS_PACKAGE_DEPENDS "vt-cef (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVTOOLS_DESCRIPTION
    "development daemon and credential-provider simulator for vt-cef\n vt-sysd-dev serves the sign-in page and the daemon's gRPC services on a Unix socket; vt-credprov-sim starts the host as the credential provider does and prints the outcome.")
include(CPack)
