# The codec is checked against libgammu, an independent SMS implementation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_link_libraries(${exe} PRIVATE PkgConfig::GAMMU)
