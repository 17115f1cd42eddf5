# The stand-in for pppd where the kernel has no PPP (the real pppd is run for the road it can
# take here: its options accepted, then "no kernel support").
target_compile_definitions(${exe} PRIVATE
  TDC_STANDIN_PPPD="${CMAKE_CURRENT_LIST_DIR}/standin_pppd.sh")
# The connection-level tests share the lifecycle tests' fixture (a connection object against
# the simulator and the POSIX dial-up layer).
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle/lifecycle_fixture.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/lifecycle)
