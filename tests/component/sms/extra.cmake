# The PDUs on the wire are read back with libgammu, through the unit tests' bridge.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/sms/gammu_bridge.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/sms)
target_link_libraries(${exe} PRIVATE PkgConfig::GAMMU)
# The modem played line by line on a raw pty (long messages arriving in pieces).
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem/modem_test_support.cpp)
target_link_libraries(${exe} PRIVATE util)
