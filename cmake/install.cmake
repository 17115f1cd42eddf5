# What `cmake --install` puts under the prefix: the library, the public headers, a CMake package
# (find_package(tdconnect) gives tdconnect::tdconnect) and a pkg-config file, both relocatable.
include(CMakePackageConfigHelpers)

set(TDC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tdconnect)
set(TDC_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS tdconnect EXPORT tdconnectTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
                NAMELINK_COMPONENT Development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tdconnect DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development)
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/tdconnect.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT Development)
endif()
install(EXPORT tdconnectTargets NAMESPACE tdconnect:: DESTINATION ${TDC_CMAKE_DIR}
        COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tdconnectConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/tdconnectConfig.cmake
                              INSTALL_DESTINATION ${TDC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tdconnectConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tdconnectConfig.cmake
        ${PROJECT_BINARY_DIR}/tdconnectConfigVersion.cmake
        DESTINATION ${TDC_CMAKE_DIR} COMPONENT Development)

# The .pc finds its prefix from its own place (${pcfiledir}), so the tree may be moved.
file(RELATIVE_PATH TDC_PC_TO_PREFIX /prefix/${TDC_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" TDC_PC_TO_PREFIX "${TDC_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tdconnect.pc.in ${PROJECT_BINARY_DIR}/tdconnect.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tdconnect.pc DESTINATION ${TDC_PKGCONFIG_DIR}
        COMPONENT Development)

install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT Development)
