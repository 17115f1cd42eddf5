# The summary line of both packages is the project's description; each component's text
# follows it.
# Debian packages from a build tree (`cpack -G DEB` in build/native): tdconnect (the library,
# the programs, their manual pages and completion) and tdconnect-dev (headers, CMake package,
# pkg-config file, host guide and examples). dpkg-shlibdeps names what they depend on.
if(WIN32 OR NOT TDC_INSTALL)
  return()
endif()

# What only a package has: its copyright file and its Debian changelog, one pair per package.
set(TDC_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${TDC_DEBIAN_DIR})
add_custom_command(
  OUTPUT ${TDC_DEBIAN_DIR}/changelog.Debian.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  WORKING_DIRECTORY ${TDC_DEBIAN_DIR})
add_custom_target(tdconnect_debian_changelog ALL DEPENDS ${TDC_DEBIAN_DIR}/changelog.Debian.gz)
foreach(tdc_pair "Runtime;tdconnect" "Development;tdconnect-dev")
  list(GET tdc_pair 0 tdc_component)
  list(GET tdc_pair 1 tdc_package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${TDC_DEBIAN_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${tdc_package} COMPONENT ${tdc_component}
          EXCLUDE_FROM_ALL)
endforeach()
unset(tdc_pair)
unset(tdc_component)
unset(tdc_package)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tdconnect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tdconnect developers")
set(CPACK_PACKAGE_CONTACT "tdconnect developers <tdconnect-dev@lists.tdconnect.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tdconnect)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION net)
# The library's shlibs file (generated) and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "tdconnect finds the modem's AT port, initialises the modem, keeps its
status current, dials and supervises the data link and sends and
receives short messages. This package holds the shared library, the
host program tdconnect and the modem simulator modemsim, with their
manual pages and the bash completion of tdconnect.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tdconnect-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "tdconnect (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "The development files of tdconnect: the C++ and C headers, its CMake
package (tdconnect::tdconnect), its pkg-config file, the host guide
and the example hosts.")

include(CPack)
