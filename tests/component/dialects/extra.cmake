# The connection against the simulator through the lifecycle tests' fixture.
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle/lifecycle_fixture.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle)
