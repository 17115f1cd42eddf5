# The additions' roads against the simulator share the lifecycle tests' fixture (a connection
# object against the simulator on a real pty).
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle/lifecycle_fixture.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle)
