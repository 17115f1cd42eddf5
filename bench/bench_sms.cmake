# The codec's throughput is measured beside libgammu's on the same messages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_link_libraries(${name} PRIVATE PkgConfig::GAMMU)
