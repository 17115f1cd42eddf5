target_link_libraries(${exe} PRIVATE modemsim)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/modemsim)
# The command is tested as a program of its own.
add_dependencies(${exe} modemsim_cmd)
target_compile_definitions(${exe} PRIVATE MODEMSIM_COMMAND="$<TARGET_FILE:modemsim_cmd>")
# What the simulator pushes as the network (long texts, status reports) is read back with
# libgammu, through the SMS unit tests' bridge.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/sms/gammu_bridge.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/sms)
target_link_libraries(${exe} PRIVATE PkgConfig::GAMMU)
